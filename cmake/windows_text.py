"""Text files for the Windows zip that every Notepad shows right: UTF-8 with
a byte-order mark (Notepad before Windows 10 1903 reads UTF-8 without one in
the ANSI code page) and CR LF line ends (the same Notepad shows LF-only text
as one long line).

    windows_text.py users README.md OUT   the README's users' section, its
                                          Markdown turned into plain text
    windows_text.py plain IN OUT          any text, only re-encoded
    windows_text.py cmd IN OUT            a cmd script: code page 936, CR LF
    windows_text.py licences OUT NAME=PACKAGE...
                                          the copyright file of each Debian
                                          package, under the library's name,
                                          and the full texts they refer to
"""

import os
import re
import sys
import unicodedata

BEGIN, END = "<!-- users -->", "<!-- /users -->"

HEADING = re.compile(r"^(#{1,6})\s+(.*?)(?:\s+#+)?\s*$")
FENCE = re.compile(r"^\s*(```|~~~)")
BULLET = re.compile(r"^(\s*)[-*+]\s+")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
INLINE = [
    (re.compile(r"!?\[([^\]]*)\]\(([^)\s]+)\)"), r"\1 (\2)"),  # links, pictures
    (re.compile(r"(\*\*|__)(?=\S)(.+?)(?<=\S)\1"), r"\2"),
    (re.compile(r"(?<![\w*])\*(?=\S)(.+?)(?<=\S)\*(?![\w*])"), r"\1"),
    (re.compile(r"(?<![\w_])_(?=\S)(.+?)(?<=\S)_(?![\w_])"), r"\1"),
    (re.compile(r"<!--.*?-->"), ""),
    (re.compile(r"\\([\\`*_{}\[\]()#+\-.!<>|])"), r"\1"),
]


def read_text(path: str) -> str:
    with open(path, encoding="utf-8-sig") as f:
        return f.read().replace("\r\n", "\n").replace("\r", "\n")


def display_width(text: str) -> int:
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


def plain_inline(text: str) -> str:
    """Drops emphasis, link and escape marks; code spans keep their text as
    it stands."""
    out, at = [], 0
    for m in CODE_SPAN.finditer(text):
        out.append(_plain_words(text[at:m.start()]))
        out.append(m.group(2).strip())
        at = m.end()
    out.append(_plain_words(text[at:]))
    return "".join(out)


def _plain_words(text: str) -> str:
    for pattern, replacement in INLINE:
        text = pattern.sub(replacement, text)
    return text


def markdown_to_plain(markdown: str) -> list:
    """Lines of plain text. Headings are underlined ("=" for the first
    level shown, "-" below it), bullets become "•", and the source's line
    breaks stay: old Notepad does not wrap lines."""
    lines, in_fence, top_level = [], False, None
    for line in markdown.split("\n"):
        if FENCE.match(line):
            in_fence = not in_fence
            continue
        if in_fence:
            lines.append("    " + line)
            continue
        heading = HEADING.match(line)
        if heading:
            level, title = len(heading.group(1)), plain_inline(heading.group(2))
            top_level = level if top_level is None else min(top_level, level)
            rule = "=" if level == top_level else "-"
            lines += ["", title, rule * display_width(title), ""]
            continue
        line = BULLET.sub(r"\1• ", line)
        lines.append(plain_inline(line).rstrip())
    # One blank line between blocks, none at either end.
    tidy = []
    for line in lines:
        if line or (tidy and tidy[-1]):
            tidy.append(line)
    while tidy and not tidy[-1]:
        tidy.pop()
    return tidy


def users_section(readme: str) -> str:
    start, end = readme.find(BEGIN), readme.find(END)
    if start < 0 or end < start:
        raise SystemExit(f"README.md has no {BEGIN} ... {END} section")
    return readme[start + len(BEGIN):end]


def write_windows_text(lines: list, path: str):
    with open(path, "wb") as f:
        f.write(b"\xef\xbb\xbf" + "".join(line + "\r\n" for line in lines).encode("utf-8"))


DOC = "/usr/share/doc/{}/copyright"
COMMON = "/usr/share/common-licenses/"
# A name there ends in a letter or a version number, not in the full stop
# or quote after it.
COMMON_REFERENCE = re.compile(re.escape(COMMON) + r"([A-Za-z]+(?:-[0-9.]*[0-9])?)")


def underlined(title: str, rule: str) -> list:
    return [title, rule * display_width(title), ""]


def licence_lines(libraries: list) -> list:
    """One section a library, its Debian copyright file as it stands; then
    each licence those files only name by its path on a Debian system, in
    full, as a Windows user has no such folder."""
    lines = underlined("Licences of the libraries in skinalpha.exe", "=")
    lines += ["skinalpha.exe contains these libraries. Each section is the copyright",
              "file of the Debian package the library was built from; the licences",
              f"those files refer to in {COMMON} follow at the end.", ""]
    referred = []
    for entry in libraries:
        name, _, package = entry.partition("=")
        if not package:
            raise SystemExit(f"{entry!r} is not NAME=PACKAGE")
        try:
            text = read_text(DOC.format(package))
        except OSError as e:
            raise SystemExit(f"no copyright file for {name}: {e}")
        lines += underlined(f"{name} (Debian package {package})", "-")
        lines += text.rstrip("\n").split("\n") + [""]
        for found in COMMON_REFERENCE.findall(text):
            if found not in referred:
                referred.append(found)
    shown, same = {}, []
    for licence in referred:
        path = COMMON + licence
        real = os.path.realpath(path)
        if real in shown:  # GPL is a link to GPL-3, LGPL to LGPL-3
            same.append(f"{path} is the same text as {shown[real]}.")
            continue
        try:
            text = read_text(path)
        except OSError:
            continue  # a name in prose that is no file there
        shown[real] = path
        lines += underlined(path, "-")
        lines += text.rstrip("\n").split("\n") + [""]
    return lines + same if same else lines[:-1]


def write_cmd_script(lines: list, path: str):
    """cmd reads a script in the console's code page, 936 on Simplified
    Chinese Windows; a script that says "chcp 936" first is read so on any
    Windows. A Chinese letter whose second byte reads as ^ or | elsewhere
    would break the line there, so none is let through."""
    data = "".join(line + "\r\n" for line in lines).encode("gbk")
    for line in lines:
        for letter in line:
            if not letter.isascii() and set(letter.encode("gbk")) & set(b"^|"):
                raise SystemExit(f"{letter!r} of {line!r} holds a byte cmd reads as ^ or |")
    with open(path, "wb") as f:
        f.write(data)


def main(argv) -> int:
    if len(argv) >= 3 and argv[1] == "licences":
        write_windows_text(licence_lines(argv[3:]), argv[2])
        return 0
    if len(argv) != 4 or argv[1] not in ("users", "plain", "cmd"):
        print(__doc__, file=sys.stderr)
        return 2
    text = read_text(argv[2])
    if argv[1] == "users":
        lines = markdown_to_plain(users_section(text))
    else:
        lines = text.split("\n")
        if lines and lines[-1] == "":
            lines.pop()
    if argv[1] == "cmd":
        write_cmd_script(lines, argv[3])
        return 0
    write_windows_text(lines, argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
