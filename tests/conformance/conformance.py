#!/usr/bin/python3
"""Runs the outside corpora (scripts/fetch_corpora) through the tool's
decode, in one run of tests/conformance/decode_corpus, and judges each file
against Pillow's Image.open(f).convert('RGBA'), or against the suite's own
reference rendering where Pillow rejects the file.

The rule for a file: when Pillow reads it, the tool reads it to the same
pixels (JPEG within 1 level; GIF on every pixel Pillow shows), or refuses
it as a kind it does not read; when Pillow rejects it, the tool refuses it
too ("incomplete" where Pillow says truncated). expected.tsv lists the files
that take another outcome, each with why; "decoded±1" allows a level of
difference from the suite's rendering.

Usage: conformance.py --driver EXE [--wine RUNNER PREFIX]
"""
import argparse
import collections
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CORPORA = os.path.join(ROOT, "build", "corpora")
EXPECTED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected.tsv")
REFUSALS = {"unreadable", "incomplete", "unsupported", "too_large", "no_memory"}
# The kinds the tool names but does not read.
READ_KINDS = {"PNG", "JPEG", "GIF", "BMP", "TGA", "PSD", "PIC", "PGM", "PPM", "HDR"}


def corpus_files():
    files = []
    for corpus in sorted(os.listdir(CORPORA)):
        top = os.path.join(CORPORA, corpus)
        if not os.path.isdir(top):
            continue
        for folder, _, names in os.walk(top):
            for name in names:
                files.append(os.path.relpath(os.path.join(folder, name), CORPORA))
    return sorted(files)


def read_expected():
    table = {}
    with open(EXPECTED, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith("#"):
                continue
            path, outcome, why = line.rstrip("\n").split("\t")
            table[path] = (outcome, why)
    return table


def run_driver(args, files, out_dir):
    windows = args.wine is not None
    def native(path):
        return "Z:" + path.replace("/", "\\") if windows else path
    listing = os.path.join(out_dir, "list.txt")
    corpora = CORPORA
    if windows:
        # The Windows driver opens narrow names, which lose the letters of a
        # checkout's folder name that the code page lacks: it reads the
        # corpora through a link in the scratch folder.
        corpora = os.path.join(out_dir, "corpora")
        os.symlink(CORPORA, corpora)
    with open(listing, "w", encoding="utf-8") as f:
        for path in files:
            f.write(native(os.path.join(corpora, path)) + "\n")
    command = [args.driver, native(listing), native(out_dir)]
    if windows:
        command = ["/bin/bash", args.wine[0], args.wine[1]] + command
    output = subprocess.run(command, check=True, stdout=subprocess.PIPE,
                            text=True).stdout
    results = {}
    for line in output.splitlines():
        number, result, kind, width, height = line.split("\t")
        results[files[int(number)]] = (result, kind, int(width), int(height))
    if len(results) != len(files):
        sys.exit(f"the driver answered for {len(results)} of {len(files)} files")
    return results


def pillow_decode(path):
    """RGBA pixels as an array, or the error's text."""
    try:
        with Image.open(path) as image:
            if image.mode in ("I", "I;16", "I;16B") and image.format == "PNG":
                return high_byte_gray(image), None
            return image.convert("RGBA"), None
    except Exception as error:  # Pillow raises many kinds
        return None, f"{type(error).__name__}: {error}"


def high_byte_gray(image):
    """A 16-bit gray PNG as Pillow reads every other 16-bit PNG, by the high
    byte of each sample; its own convert('RGBA') clips the samples at 255
    instead, which shows such a file nearly white."""
    samples = list(image.getdata())
    clear = image.info.get("transparency")
    out = Image.new("RGBA", image.size)
    out.putdata([(v >> 8, v >> 8, v >> 8, 0 if v == clear else 255) for v in samples])
    return out


def reference_of(path):
    """The suite's own rendering of a file, if it has one: stb's PngSuite
    copy has primary_check, the BMP suite in Pillow's images html."""
    head, name = os.path.split(path)
    if os.path.basename(head) == "primary":
        check = os.path.join(CORPORA, os.path.dirname(head), "primary_check", name)
    elif path.startswith("pillow/images/bmp/"):
        check = os.path.join(CORPORA, "pillow/images/bmp/html",
                             os.path.splitext(name)[0] + ".png")
    else:
        return None
    if not os.path.exists(check):
        return None
    with Image.open(check) as image:
        return image.convert("RGBA")


def differs(kind, ours, theirs, reference=False, allowed=0):
    """Why the pixels differ, or None when they agree as the rule asks. The
    suites' renderings store every fully transparent pixel as 0, 0, 0, 0."""
    if ours.size != theirs.size:
        return f"size {ours.size}, expected {theirs.size}"
    if kind == "GIF" or reference:
        # Colour under full transparency is no part of the picture.
        shown = theirs.getchannel("A").point(lambda v: 255 if v else 0)
        clear = Image.new("RGBA", ours.size, 0)
        ours = Image.composite(ours, clear, shown)
        theirs = Image.composite(theirs, clear, shown)
    allowed = max(allowed, 1 if kind == "JPEG" else 0)
    difference = ImageChops.difference(ours, theirs)
    worst = max(high for _, high in difference.getextrema())
    if worst <= allowed:
        return None
    off = sum(sum(difference.getchannel(c).histogram()[allowed + 1:]) for c in "RGBA")
    return f"{off} channel values off, up to {worst}"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--driver", required=True)
    parser.add_argument("--wine", nargs=2, metavar=("RUNNER", "PREFIX"))
    args = parser.parse_args()
    subprocess.run(["bash", os.path.join(ROOT, "scripts", "fetch_corpora")], check=True)
    files = corpus_files()
    table = read_expected()
    failures = []
    counts = collections.defaultdict(collections.Counter)
    with tempfile.TemporaryDirectory() as out_dir:
        results = run_driver(args, files, out_dir)
        for number, path in enumerate(files):
            result, kind, width, height = results[path]
            corpus = path.split("/")[0]
            label = f"{result} ({kind})" if result == "unsupported" else result
            outcome, why = table.get(path, (None, None))
            def fail(text):
                failures.append(f"{path}: {text}")
            if outcome is not None and outcome.rstrip("±1") != result:
                fail(f"{label}, the table says {outcome} ({why})")
                continue
            theirs, error = pillow_decode(os.path.join(CORPORA, path))
            if result == "decoded":
                with open(os.path.join(out_dir, f"{number}.rgba"), "rb") as f:
                    ours = Image.frombytes("RGBA", (width, height), f.read())
                reference = reference_of(path) if theirs is None or outcome else None
                against = reference if reference is not None else theirs
                if outcome is not None and reference is None:
                    against = None  # the table's own reading, with no rendering to hold it to
                if against is None:
                    if outcome is None:
                        fail(f"decoded; Pillow rejects it ({error}) and no reference exists")
                        continue
                else:
                    problem = differs(kind, ours, against, reference is not None,
                                      1 if outcome == "decoded±1" else 0)
                    if problem is not None and (outcome is None or reference is not None):
                        fail(f"decoded, {problem} against "
                             f"{'the reference' if reference is not None else 'Pillow'}")
                        continue
                counts[corpus]["accepted right" if outcome is None else "accepted, own reading"] += 1
                continue
            if outcome is None and not (result == "unsupported" and kind not in READ_KINDS):
                if theirs is not None:
                    fail(f"refused as {label}, Pillow reads it")
                    continue
                if "truncated" in error.lower() and result != "incomplete":
                    fail(f"refused as {label}, Pillow says {error}")
                    continue
            counts[corpus]["refused " + label] += 1
    for corpus in sorted(counts):
        total = sum(counts[corpus].values())
        parts = ", ".join(f"{n} {what}" for what, n in sorted(counts[corpus].items()))
        print(f"{corpus} ({total} files): {parts}")
    for failure in failures:
        print("FAIL", failure)
    print(f"{len(files)} files, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
