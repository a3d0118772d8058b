"""The Windows zip as cpack makes it: the program of the zip's word size, the
restore script beside it (which, found alone, says to unpack the zip and
waits, run under Wine on a real console), the users' instructions as plain
text every Notepad shows right (byte-order mark, CR LF, no Markdown marks,
nothing of the README section lost), the licences of the linked libraries,
and the project's licence when there is one.

    python3 -m pytest tests/e2e/test_windows_package.py --cpack cpack \\
        --config build/windows/CPackConfig.cmake --source . \\
        --tools build/windows/tests/e2e/wine_programs/bin
"""

import hashlib
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path
from types import SimpleNamespace

import pytest

BOM = b"\xef\xbb\xbf"
INSTRUCTIONS = "使用说明.txt"
RESTORE = "恢复原图.cmd"
# The folder quoted, as a Downloads path may hold blanks or "&".
RESTORE_COMMAND = '"%~dp0skinalpha.exe" --restore'
LICENCES = ("LICENSE", "LICENSE.txt", "LICENSE.md", "COPYING")
THIRD_PARTY = "THIRD-PARTY-LICENSES.txt"
# Debian packages whose copyright files cover what the linker puts in the exe.
LINKED = {"libdeflate-dev", "libpng-dev", "libjpeg62-turbo-dev", "libz-mingw-w64-dev",
          "libstb-dev", "mingw-w64-common",
          "gcc-mingw-w64-base"}
# zip name -> PE machine; a 32-bit exe must be large-address-aware.
MACHINES = {"win32": 0x14C, "win64": 0x8664}
LARGE_ADDRESS_AWARE = 0x20
# Heading, code, emphasis, bullet and comment marks.
MARKDOWN = re.compile(r"^\s*#|`|\*\*|__|(?<!\w)[*_]\S(.*\S)?[*_](?!\w)|^\s*[-+*]\s|<!--")


def pack(args, folder: Path) -> zipfile.ZipFile:
    out = subprocess.run([args.cpack, "--config", args.config, "-B", str(folder)], check=True,
                         capture_output=True, text=True, timeout=300).stdout
    zips = list(folder.glob("*.zip"))
    assert len(zips) == 1, zips
    # The printed hashes are what a user compares a rebuild with.
    assert f"SHA-256 {hashlib.sha256(zips[0].read_bytes()).hexdigest()}  {zips[0].name}" in out, out
    return zipfile.ZipFile(zips[0])


def check_machine(zip_name: str, exe: bytes):
    word = re.fullmatch(r"skinalpha-[\d.]+-(win\d\d)\.zip", zip_name).group(1)
    pe = struct.unpack_from("<I", exe, 0x3C)[0]
    assert exe[pe:pe + 4] == b"PE\0\0"
    machine, characteristics = struct.unpack_from("<H16xH", exe, pe + 4)
    assert machine == MACHINES[word], (zip_name, hex(machine))
    if word == "win32":
        assert characteristics & LARGE_ADDRESS_AWARE, hex(characteristics)


def check_third_party(lines):
    """A section under each library's name holds its Debian copyright file
    whole; each licence those files name by its Debian path is there in full."""
    packages = {}
    for i, line in enumerate(lines):
        m = re.fullmatch(r".+ \(Debian package (\S+)\)", line)
        if m:
            packages[m.group(1)] = i
    assert LINKED <= set(packages), packages
    for package, at in packages.items():
        copyright = Path(f"/usr/share/doc/{package}/copyright").read_text("utf-8").rstrip("\n")
        body = copyright.split("\n")
        assert lines[at + 3:at + 3 + len(body)] == body, package
    text = "\n".join(lines)
    for name in set(re.findall(r"/usr/share/common-licenses/([A-Za-z]+(?:-[\d.]*\d)?)", text)):
        whole = Path("/usr/share/common-licenses", name).read_text("utf-8").rstrip("\n")
        assert whole in text or f"/usr/share/common-licenses/{name} is the same text as" in text, name


def check_notepad_text(data: bytes):
    assert data.startswith(BOM), data[:16]
    text = data[len(BOM):].decode("utf-8")
    assert text.endswith("\r\n"), repr(text[-20:])
    assert "\n" not in text.replace("\r\n", "") and "\r" not in text.replace("\r\n", ""), \
        "a line end other than CR LF"
    return text[:-2].split("\r\n")


def check_cmd_script(data: bytes):
    """CR LF ends, code page 936, which cmd is told before any line needs
    it: a Windows of another code page reads the Chinese lines right too."""
    assert data.endswith(b"\r\n") and b"\n" not in data.replace(b"\r\n", b""), data
    lines = data.decode("gbk").split("\r\n")
    assert RESTORE_COMMAND in lines, lines
    chinese = next(i for i, line in enumerate(lines) if not line.isascii())
    assert "chcp 936 >nul" in lines[:chinese], lines


def users_section(source: Path):
    readme = (source / "README.md").read_text("utf-8")
    return readme.split("<!-- users -->", 1)[1].split("<!-- /users -->", 1)[0].split("\n")


@pytest.fixture(scope="module")
def args(pytestconfig):
    """--cpack, --config (CPackConfig.cmake of the Windows build), --source."""
    return SimpleNamespace(**{name: pytestconfig.getoption(name)
                              for name in ("cpack", "config", "source")})


def test_the_zip_holds_the_program_and_plain_instructions(args):
    with tempfile.TemporaryDirectory(prefix="skinalpha-package-") as folder, \
            pack(args, Path(folder)) as z:
        names = {info.filename: info for info in z.infolist()}
        licence = any((args.source / name).exists() for name in LICENCES)
        assert set(names) == {"skinalpha.exe", INSTRUCTIONS, RESTORE, THIRD_PARTY} | (
            {"LICENSE.txt"} if licence else set()), list(names)
        check_machine(Path(z.filename).name, z.read("skinalpha.exe"))
        check_third_party(check_notepad_text(z.read(THIRD_PARTY)))
        # Without the flag Windows reads the name in the OEM code page.
        assert all(names[n].flag_bits & 0x800 for n in (INSTRUCTIONS, RESTORE)), \
            "file name not marked as UTF-8"
        assert z.read("skinalpha.exe")[:2] == b"MZ"
        check_cmd_script(z.read(RESTORE))
        lines = check_notepad_text(z.read(INSTRUCTIONS))
        if licence:
            check_notepad_text(z.read("LICENSE.txt"))

    marked = [line for line in lines if MARKDOWN.search(line)]
    assert marked == [], marked
    section = users_section(args.source)
    headings = [line.lstrip("#").strip() for line in section if line.startswith("#")]
    assert headings and lines[0] == headings[0], (lines[:2], headings)
    assert all(h in lines for h in headings), headings
    # Every line of the section that carries no Markdown is kept (code
    # blocks may be indented).
    kept = {line.strip() for line in lines}
    plain = [line.strip() for line in section if line.strip() and not MARKDOWN.search(line)]
    missing = [line for line in plain if line not in kept]
    assert plain and missing == [], missing
    assert any(RESTORE in line for line in lines), "the instructions do not name " + RESTORE
    commands = [line.strip() for line in lines if "wine skinalpha.exe" in line]
    assert commands == ["WINEPREFIX=~/.wine wine skinalpha.exe"], commands


def test_a_licence_is_reencoded_for_notepad(args):
    folder = Path(tempfile.mkdtemp(prefix="skinalpha-licence-"))
    try:
        reencode_licence(args, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def reencode_licence(args, folder: Path):
    source = folder / "LICENSE"
    source.write_bytes(b"\xef\xbb\xbfMIT \xc2\xa9 2024\n\nline\r\nlast")
    subprocess.run([sys.executable, str(args.source / "cmake" / "windows_text.py"), "plain",
                    str(source), str(folder / "LICENSE.txt")], check=True, timeout=30)
    written = (folder / "LICENSE.txt").read_bytes()
    assert written == BOM + "MIT © 2024\r\n\r\nline\r\nlast\r\n".encode("utf-8"), written


def test_the_restore_script_found_alone_says_to_unpack_the_zip_and_waits(args, wine):
    with tempfile.TemporaryDirectory(prefix="skinalpha-package-") as folder, \
            pack(args, Path(folder)) as z:
        script = z.read(RESTORE)
    # Opened inside the zip, Explorer copies this one file out to a folder of
    # its own; a double click gives it a console.
    alone = wine.drive_c / "users" / "tester" / "Temp" / "Temp1_skinalpha.zip"
    alone.mkdir(parents=True, exist_ok=True)
    (alone / RESTORE).write_bytes(script)
    console = wine.console(wine.tools / "double_click.exe", [wine.to_windows(alone / RESTORE)])
    console.wait_for(wine.pause_text)
    time.sleep(1)
    # Still waiting for a key: the window stays open for the user to read.
    # (What a key then does is cmd's own; its pause on this console under
    # Wine now and then ignores every key, so the run's end is not waited for.)
    assert console.running(), console.screen()
    r = console.result()
    # The two lines of the message, cmd's pause line, and no error of cmd's.
    assert len(r.lines) == 3 and "skinalpha.exe" in r.lines[0] and "解压" in r.lines[1] \
        and r.lines[2].startswith(wine.pause_text), r.lines
