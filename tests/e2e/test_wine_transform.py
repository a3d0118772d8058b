"""The opacity transform in whole runs of the Windows program under Wine: a
three-channel skin with no backup yet, the opacity typed on standard input;
then the backup holds the old file, the image the old colours with the new
alpha, and the GBK console lines come in their order. Windows' own decoder
(GDI+) reads the widened and the rewritten file as the test's does. The way
back: the packaged restore script, double-clicked."""

import os
import shutil
import struct

from expect import (CONFIRM_TEXT, DONE, NOT_A_NUMBER, PROMPT, SKIN, assert_finished,
                    assert_only_image_and_backup, check_pixels, colours, read_png, sample_png,
                    transform_lines, transform_part)


def transform_run(wine, exe, folder, typed: bytes):
    """One run that confirms the image in folder and types `typed`; returns
    the transform's console lines."""
    r = wine.run(exe, typed, boxes=[("提示", "yes")])
    assert_finished(r)
    assert r.boxes == [CONFIRM_TEXT], r.boxes
    assert "已找到图片:" + wine.shown(folder / "main.png") in r.lines, r.lines
    return transform_part(r.lines)


def test_three_channel_skin_without_backup(wine, exe):
    old = sample_png(45, 23, 3, seed=4)
    folder = wine.make_skin(SKIN, old)

    assert transform_run(wine, exe, folder, b"50\n") == transform_lines(True, True)
    assert (folder / "main.png.bak").read_bytes() == old
    check_pixels(folder / "main.png", colours(old), 128)
    assert sorted(os.listdir(folder)) == ["main.png", "main.png.bak"]

    # The next run keeps the first backup and skips the widening; a blank
    # line before the number and blanks and a CR around it are passed over.
    assert transform_run(wine, exe, folder, b"\n 30 \r\n") == transform_lines(False, False)
    assert (folder / "main.png.bak").read_bytes() == old
    check_pixels(folder / "main.png", colours(old), 77)


def assert_gdiplus_reads_as_written(wine, image):
    """GDI+ decodes image to the very pixels the test's own decoder reads."""
    width, height, channels, pixels = read_png(image.read_bytes())
    assert channels == 4, channels
    out = wine.logs / "gdiplus.rgba"
    r = wine.run(wine.tools / "gdiplus_pixels.exe",
                 args=[wine.to_windows(image), wine.to_windows(out)])
    assert r.exit_code == 0, r.stderr
    data = out.read_bytes()
    assert struct.unpack("<II", data[:8]) == (width, height)
    assert data[8:] == pixels, "GDI+ reads other pixels"


def test_windows_own_decoder_reads_the_widened_and_the_rewritten_image(wine, exe):
    # Large enough for the widened file's data to run over several deflate blocks.
    old = sample_png(200, 120, 3, seed=6)
    folder = wine.make_skin(SKIN, old)
    # No opacity typed: the run stops with the widened file in place.
    r = wine.run(exe, b"", boxes=[("提示", "yes")])
    assert ("图片已转换为四通道PNG格式保存，仍是原来的画面: "
            + wine.shown(folder / "main.png")) in r.lines, r.lines
    check_pixels(folder / "main.png", colours(old), 255)
    assert_gdiplus_reads_as_written(wine, folder / "main.png")

    r = wine.run(exe, b"40\n", boxes=[("提示", "yes")])
    assert_finished(r)
    check_pixels(folder / "main.png", colours(old), 102)
    assert_gdiplus_reads_as_written(wine, folder / "main.png")


def test_blanks_ampersands_and_percent_signs_in_the_folder(wine, exe):
    old = sample_png()
    folder = wine.make_skin("my skin & echo hacked & %USERNAME% 100%", old)
    assert transform_run(wine, exe, folder, b"abc\n") == transform_lines(True, False,
                                                                         NOT_A_NUMBER)
    assert_only_image_and_backup(wine, folder, old)
    check_pixels(folder / "main.png", colours(old), 128)


def test_restore_script_double_clicked_in_a_folder_with_a_blank_and_ampersand(wine, exe):
    old = sample_png(45, 23, 3, seed=4)
    mine = sample_png(45, 23, 4, seed=5)
    skin = wine.make_skin(SKIN, mine)
    (skin / "main.png.bak").write_bytes(old)
    unpacked = wine.drive_c / "folder with blank & x"
    unpacked.mkdir(exist_ok=True)
    shutil.copy2(exe, unpacked / "skinalpha.exe")
    shutil.copy2(exe.parent / "恢复原图.cmd", unpacked / "恢复原图.cmd")

    r = wine.run(wine.tools / "double_click.exe", boxes=[("提示", "yes")],
                 args=[wine.to_windows(unpacked / "恢复原图.cmd")])
    assert_finished(r)
    assert r.lines[-2] == "已用备份恢复原图，重启QQ生效: " + wine.shown(skin / "main.png"), r.lines
    # Not made from that backup: copied to a dated name first.
    kept = [name for name in os.listdir(skin) if name not in ("main.png", "main.png.bak")]
    assert len(kept) == 1 and kept[0].startswith("main.") and kept[0].endswith(".png"), kept
    assert "已把它复制保存为: " + wine.shown(skin / kept[0]) in r.lines[-3], r.lines
    assert (skin / kept[0]).read_bytes() == mine
    assert (skin / "main.png").read_bytes() == old


def test_a_picture_saved_while_the_run_waits_at_the_prompt_stays(wine, exe):
    # Another picture written into main.png while the run waits for the
    # opacity, as a viewer saves an edit: the run writes nothing over it.
    old = sample_png(45, 23, 3, seed=4)
    folder = wine.make_skin(SKIN, old)
    console = wine.console(exe)
    assert console.answer_box("提示", "yes") == CONFIRM_TEXT
    console.wait_for(PROMPT)
    mine = sample_png(30, 20, 4, seed=9)
    (folder / "main.png").write_bytes(mine)
    console.type("50")
    console.wait_for(wine.pause_text)
    # Read at the final pause: cmd's pause on this console under Wine now and
    # then ignores every key (seen in a few runs of this test and of the
    # package test), and the run's end adds nothing to what is judged here.
    r = console.result()
    assert ("图片在本次读取之后被其他程序改动或移走了，没有写入，它现在的样子保持不变: "
            + wine.shown(folder / "main.png")) in r.lines, r.lines
    assert DONE not in r.lines
    assert (folder / "main.png").read_bytes() == mine
    assert (folder / "main.png.bak").read_bytes() == old
