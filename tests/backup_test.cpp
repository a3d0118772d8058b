// The user's way back: main.png.bak is made once, whole, from the image as
// it was, and the image is changed only while such a backup stands beside
// it. Real files for what the disk decides, the fake for what a disk rarely
// does (a write that breaks off, a kill at any moment, a second run).
#include "image/backup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "codec/image_codec.h"
#include "fakes/fake_files.h"
#include "fakes/fake_services.h"
#include "fakes/temp_folder.h"
#include "image/restore_original.h"
#include "image_files.h"
#include "transform_runs.h"

namespace {

namespace fs = std::filesystem;
using fakes::fs_path;
using testing_images::build_png;
using testing_images::Bytes;
using testing_images::noise;
using testing_images::read_file;
using testing_images::write_file;

const Bytes kOriginal = build_png(16, 8, 8, 2, noise(16 * 8 * 3, 11));
const char kNotAFile[] = "备份位置不是普通文件(而是文件夹、链接、管道或设备)，图片未作修改: ";

TEST(Backup, FirstRunCopiesTheBytesLaterRunsLeaveTheBackupAlone) {
  fakes::TempFolder folder;
  const std::string image = folder / "main.png";
  write_file(image, kOriginal);

  const auto first = transform_runs::transform(image, "40\n");
  EXPECT_TRUE(first.ok) << first.text();
  EXPECT_EQ(first.lines.front(), "备份文件中");
  EXPECT_EQ(read_file(image + ".bak"), kOriginal);

  const auto later = transform_runs::transform(image, "60\n");
  EXPECT_TRUE(later.ok) << later.text();
  EXPECT_EQ(later.lines.front(), "加载中..");
  EXPECT_EQ(read_file(image + ".bak"), kOriginal);
  EXPECT_EQ(fakes::names_in(folder.path()),
            (std::vector<std::string>{"main.png", "main.png.bak"}));

  // Deleting the backup makes the next run keep the image as it is now.
  const Bytes rewritten = read_file(image);
  fs::remove(fs_path(image + ".bak"));
  EXPECT_TRUE(transform_runs::transform(image, "50\n").ok);
  EXPECT_EQ(read_file(image + ".bak"), rewritten);
}

TEST(Backup, BlanksAmpersandsPercentSignsAndChineseAreJustCharacters) {
  fakes::TempFolder root;
  const std::string folder = root / "my skin & co %PATH% 100% 皮肤";
  fs::create_directory(fs_path(folder));
  const std::string image = folder + "/main.png";
  write_file(image, kOriginal);
  EXPECT_TRUE(transform_runs::transform(image, "50\n").ok);
  EXPECT_EQ(read_file(image + ".bak"), kOriginal);
  EXPECT_EQ(fakes::names_in(folder),
            (std::vector<std::string>{"main.png", "main.png.bak"}));
  EXPECT_EQ(fakes::names_in(root.path()).size(), 1u);
}

// Whatever stands at the backup path that is not a whole image: the image
// is changed only where nothing of the original can be lost.
TEST(UnusableBackups, OnlyAnEmptyFileIsReplacedEverythingElseStopsTheRun) {
  const Bytes half(kOriginal.begin(), kOriginal.begin() + kOriginal.size() / 2);
  struct Case {
    const char* name;
    std::function<void(const std::string& backup)> make;
    bool rewritten;
    const char* first_line;
  };
  const Case cases[] = {
      {"empty file", [](const std::string& b) { write_file(b, {}); }, true,
       "备份文件中"},
      {"the image itself", [](const std::string& b) { write_file(b, kOriginal); }, true,
       "加载中.."},
      {"half an image", [&](const std::string& b) { write_file(b, half); },
       false, "备份文件不是完整的图片，图片未作修改: "},
      {"not an image", [](const std::string& b) { write_file(b, Bytes(99, 'x')); },
       false, "备份文件不是完整的图片，图片未作修改: "},
      {"folder", [](const std::string& b) { fs::create_directory(fs_path(b)); },
       false, kNotAFile},
      {"dangling link",
       [](const std::string& b) {
         fs::create_symlink(fs_path(b + ".gone"), fs_path(b));
       },
       false, kNotAFile},
  };
  for (const Case& c : cases) {
    fakes::TempFolder folder;
    const std::string image = folder / "main.png";
    const std::string backup = image + ".bak";
    write_file(image, kOriginal);
    try {
      c.make(backup);
    } catch (const fs::filesystem_error&) {
      continue;  // no links on this system
    }
    const auto before = fakes::names_in(folder.path());
    const auto run = transform_runs::transform(image, "50\n");
    EXPECT_EQ(run.ok, c.rewritten) << c.name << run.text();
    ASSERT_FALSE(run.lines.empty()) << c.name;
    if (c.rewritten) {
      EXPECT_EQ(run.lines.front(), c.first_line) << c.name;
      EXPECT_EQ(read_file(backup), kOriginal) << c.name;
    } else {
      EXPECT_EQ(run.lines.front(), c.first_line + backup) << c.name;
      EXPECT_EQ(read_file(image), kOriginal) << c.name;
      EXPECT_EQ(fakes::names_in(folder.path()), before) << c.name;
    }
  }
}

// The fake dies at every call of a first run in turn, as a closed window or
// a power cut would end it. Whatever the moment, the backup is absent or
// whole, the image is the original or a whole picture, and the next run
// cleans up and finishes with the original as backup.
TEST(KilledRuns, NoMomentLeavesAPartialBackupOrImage) {
  const std::string image = "skin/main.png";
  const std::string backup = image + ".bak";
  int calls_of_a_whole_run = 0;
  {
    fakes::FakeFiles files;
    files.files[image] = kOriginal;
    ASSERT_TRUE(transform_runs::transform(files, image, "30\n").ok);
    calls_of_a_whole_run = static_cast<int>(files.calls.size());
  }
  ASSERT_GT(calls_of_a_whole_run, 5);
  for (int kill = 0; kill < calls_of_a_whole_run; ++kill) {
    fakes::FakeFiles files;
    files.files[image] = kOriginal;
    files.kill_at_call = kill;
    EXPECT_THROW(transform_runs::transform(files, image, "30\n"), fakes::Killed)
        << "call " << kill;
    EXPECT_EQ(files.locks_held, 0);
    if (files.files.count(backup)) {
      EXPECT_EQ(files.files[backup], kOriginal) << "after call " << files.calls[kill];
    }
    image::DecodedImage decoded;
    const Bytes& now = files.files[image];
    EXPECT_EQ(image::decode_image(now.data(), now.size(), decoded),
              image::DecodeResult::decoded)
        << "after call " << files.calls[kill];

    files.kill_at_call = -1;
    const auto again = transform_runs::transform(files, image, "30\n");
    EXPECT_TRUE(again.ok) << again.text();
    EXPECT_EQ(files.files[backup], kOriginal) << "after call " << files.calls[kill];
    for (const auto& entry : files.files) {
      EXPECT_TRUE(entry.first == image || entry.first == backup) << entry.first;
    }
  }
}

// With a picture put in place by hand, two pictures exist: the original in
// the backup and the new one in main.png. A transform (which backs the new
// one up) or a restore (which keeps it aside), killed at any call, loses
// neither: each stays whole under one of the names beside the image.
TEST(KilledRuns, NoMomentLosesTheBackupOrAPicturePutInPlace) {
  const std::string image = "skin/main.png";
  const Bytes other = build_png(16, 8, 8, 2, noise(16 * 8 * 3, 12));
  const std::function<void(fakes::FakeFiles&)> runs[] = {
      [&](fakes::FakeFiles& f) { transform_runs::transform(f, image, "30\n"); },
      [&](fakes::FakeFiles& f) {
        fakes::FakeConsole console;
        image::restore_original(f, console, image);
      },
  };
  for (const auto& run : runs) {
    int calls_of_a_whole_run = 0;
    {
      fakes::FakeFiles files;
      files.files = {{image, other}, {image + ".bak", kOriginal}};
      run(files);
      calls_of_a_whole_run = static_cast<int>(files.calls.size());
      EXPECT_EQ(files.files.size(), 3u);  // one of them under a dated name
    }
    for (int kill = 0; kill < calls_of_a_whole_run; ++kill) {
      fakes::FakeFiles files;
      files.files = {{image, other}, {image + ".bak", kOriginal}};
      files.kill_at_call = kill;
      EXPECT_THROW(run(files), fakes::Killed) << "call " << kill;
      // Never a moment without main.png, where the client looks.
      EXPECT_TRUE(files.files.count(image)) << "after call " << files.calls[kill];
      for (const Bytes& picture : {kOriginal, other}) {
        EXPECT_TRUE(std::any_of(files.files.begin(), files.files.end(),
                                [&](const auto& entry) {
                                  return entry.first.find(".tmp") == std::string::npos &&
                                         entry.second == picture;
                                }))
            << "after call " << files.calls[kill];
      }
    }
  }
}

TEST(KilledRuns, ABackupThatBreaksOffLeavesNothingAndChangesNothing) {
  fakes::FakeFiles files;
  const std::string image = "skin/main.png";
  files.files[image] = kOriginal;
  files.writes_break_after = kOriginal.size() / 2;
  const auto run = transform_runs::transform(files, image, "50\n");
  EXPECT_FALSE(run.ok);
  ASSERT_EQ(run.lines.size(), 4u) << run.text();
  EXPECT_EQ(run.lines[3].rfind("无法备份到 " + image + ".bak，图片未作修改: ", 0), 0u);
  EXPECT_EQ(files.files.size(), 1u);
  EXPECT_EQ(files.files[image], kOriginal);

  files.writes_break_after = SIZE_MAX;
  files.move_refused = true;
  EXPECT_FALSE(transform_runs::transform(files, image, "50\n").ok);
  EXPECT_EQ(files.files.size(), 1u);

  // Bytes written that are not those that decoded never become the backup.
  files.move_refused = false;
  files.written_wrong = image + ".bak.tmp";
  const auto changed = transform_runs::transform(files, image, "50\n");
  EXPECT_FALSE(changed.ok);
  EXPECT_NE(changed.lines.back().find("写下的内容与解码时读到的图片不符"), std::string::npos)
      << changed.text();
  EXPECT_EQ(files.files.size(), 1u);
  EXPECT_EQ(files.files[image], kOriginal);
}

TEST(SecondRuns, AnotherRunOnTheSameSkinChangesNothing) {
  fakes::FakeFiles files;
  const std::string image = "skin/main.png";
  files.files[image] = kOriginal;
  files.lock_busy = true;
  const auto run = transform_runs::transform(files, image, "50\n");
  EXPECT_FALSE(run.ok);
  ASSERT_EQ(run.lines.size(), 2u);
  EXPECT_EQ(run.lines[0], "另一个skinalpha正在处理这个皮肤，图片未作修改: " + image);
  EXPECT_EQ(files.calls, std::vector<std::string>{"lock:skin"});
}

TEST(SecondRuns, AnImageHeldByAnotherProgramIsSaidToBeInUse) {
  fakes::FakeFiles files;
  const std::string image = "skin/main.png";
  files.files[image] = kOriginal;
  files.in_use.insert(image);
  const auto run = transform_runs::transform(files, image, "50\n");
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(run.lines, (std::vector<std::string>{
                           "加载中..", "加载完成",
                           "图片正被其他程序使用，图片未作修改: " + image,
                           "请关闭正在使用它的程序后再运行。"}));
  EXPECT_EQ(files.files.size(), 1u);
}

TEST(KilledRuns, ABackupWriteRefusedAtEveryNameRemovesNoneOfThem) {
  fakes::FakeFiles files;
  const std::string image = "skin/main.png";
  const std::string temporary = image + ".bak.tmp";
  files.files[image] = kOriginal;
  files.links.insert(temporary);
  for (const std::string& name : {"1", "2", "3"}) {
    files.folders.insert(temporary + name);
  }
  EXPECT_FALSE(transform_runs::transform(files, image, "50\n").ok);
  EXPECT_TRUE(files.links.count(temporary));
  for (const std::string& call : files.calls) {
    EXPECT_NE(call.rfind("remove:" + temporary, 0), 0u) << call;
  }
}

// A backup that cannot be read now may still be the only original: the run
// stops with the true reason, and nothing advises removing it.
TEST(UnusableBackups, AWholeBackupThatCannotBeReadNowIsNeverCalledBroken) {
  const std::string image = "skin/main.png", backup = image + ".bak";
  const Bytes other = build_png(16, 8, 8, 2, noise(16 * 8 * 3, 12));
  const Bytes half(kOriginal.begin(), kOriginal.begin() + 60);
  const struct {
    std::function<void(fakes::FakeFiles&)> arrange;
    std::vector<std::string> lines;
  } cases[] = {
      {[](fakes::FakeFiles& f) { f.in_use.insert("skin/main.png.bak"); },
       {"备份文件正被其他程序使用，图片未作修改: " + backup,
        "请关闭正在使用它的程序后再运行。"}},
      {[](fakes::FakeFiles& f) { f.denied.insert("skin/main.png.bak"); },
       {"没有读取备份文件的权限，图片未作修改: " + backup}},
      {[&](fakes::FakeFiles& f) { f.files[backup] = half; },
       {"备份文件不是完整的图片，图片未作修改: " + backup,
        "它可能是原图仅有的副本，请不要删除它。",
        "可以把它移到别处保存，再运行本工具重新备份现在的图片。"}},
  };
  for (const auto& c : cases) {
    fakes::FakeFiles files;
    files.files = {{image, other}, {backup, kOriginal}};
    c.arrange(files);
    const auto before = files.files;
    const auto run = transform_runs::transform(files, image, "50\n");
    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.lines, c.lines);
    EXPECT_EQ(files.files, before);
  }
}

// The user may put any picture in place of main.png. The backup of the
// picture before it is then kept under a dated name, never replaced, and the
// new picture is backed up before it is changed; a picture that looks made
// from the backup keeps the backup it has, and is itself copied to a dated
// name first unless it is this build's own output of it.
TEST(SecondRuns, AnImageReplacedByTheUserGetsABackupOfItsOwn) {
  const std::string image = "skin/main.png", backup = image + ".bak";
  const std::string dated = "skin/main.png.20261211-104530.bak";
  const std::string copied = "skin/main.20261211-104530.png";
  const Bytes other = build_png(16, 8, 8, 2, noise(16 * 8 * 3, 12));
  const Bytes smaller = build_png(8, 8, 8, 2, noise(8 * 8 * 3, 11));
  // 6000 pixels, so that 18 of them are 0.3%.
  const Bytes large = build_png(100, 60, 8, 2, noise(18000, 13));
  // An earlier build's output: no mark, one alpha, and colours as its
  // decoder read them, here `off` levels from this build's.
  const auto faded = [](const Bytes& png, int off = 0) {
    return testing_images::edited_keeping_text(png, [off](int, Bytes& rgba) {
      for (std::size_t i = 0; i < rgba.size(); ++i) {
        rgba[i] = i % 4 == 3 ? 40 : static_cast<unsigned char>(std::clamp(
                                        rgba[i] + (i % 2 ? off : -off), 0, 255));
      }
    });
  };
  const auto output = [&](const Bytes& original) {
    fakes::FakeFiles files;
    files.files[image] = original;
    EXPECT_TRUE(transform_runs::transform(files, image, "50\n").ok);
    return files.files[image];
  };
  const struct {
    const char* name;
    Bytes image;
    bool stale;
    bool copied;
    Bytes original = kOriginal;
  } cases[] = {
      {"another picture", other, true, false},
      {"another size", smaller, true, false},
      {"an earlier build's output from this backup", faded(kOriginal), false, true},
      {"the same, read by another decoder a level off", faded(kOriginal, 1), false, true},
      {"the same picture retouched", faded(kOriginal, 6), true, false},
      {"another backup's output", faded(other), true, false},
      {"this build's output a level off, saved with its text",
       testing_images::edited_keeping_text(output(kOriginal), [](int, Bytes& rgba) {
         for (std::size_t i = 0; i < rgba.size(); ++i) {
           if (i % 4 != 3 && rgba[i] > 0) --rgba[i];
         }
       }), false, true},
      {"its output signed over 0.3% of the pixels, saved with its text",
       testing_images::edited_keeping_text(output(large), [](int width, Bytes& rgba) {
         for (int x = 40; x < 58; ++x) {
           std::fill_n(rgba.begin() + (50 * width + x) * 4, 3, 255);
         }
       }), false, true, large},
      {"its output made an animation whose first frame it is",
       testing_images::animated(output(kOriginal)), false, true},
  };
  for (const auto& c : cases) {
    fakes::FakeFiles files;
    files.files = {{image, c.image}, {backup, c.original}};
    const auto run = transform_runs::transform(files, image, "50\n");
    EXPECT_TRUE(run.ok) << c.name << run.text();
    EXPECT_EQ(files.files.count(dated), c.stale ? 1u : 0u) << c.name;
    EXPECT_EQ(files.files[backup], c.stale ? c.image : c.original) << c.name;
    EXPECT_EQ(files.files.count(copied), c.copied ? 1u : 0u) << c.name;
    ASSERT_GE(run.lines.size(), 2u);
    if (c.stale) {
      EXPECT_EQ(files.files[dated], c.original) << c.name;
      EXPECT_EQ(run.lines[0],
                "图片已换成另一张，旧的备份不是它的原图，已改名保存为: " + dated);
      EXPECT_EQ(run.lines[1], "备份文件中");
    } else if (c.copied) {
      EXPECT_EQ(files.files[copied], c.image) << c.name;
      EXPECT_EQ(run.lines[0],
                "现在的图片不是本工具用备份原样制作的，已把它复制保存为: " + copied);
      EXPECT_EQ(run.lines[1], "加载中..");
    }
    // This build's own output is known by its mark: a run after it keeps
    // the backup, opened once for its length and never decoded, and keeps
    // no copy.
    const std::size_t calls = files.calls.size();
    EXPECT_TRUE(transform_runs::transform(files, image, "60\n").ok) << c.name;
    EXPECT_EQ(files.files.size(), c.stale || c.copied ? 3u : 2u) << c.name;
    EXPECT_EQ(std::count(files.calls.begin() + calls, files.calls.end(),
                         "read:" + backup), 1) << c.name;
  }
}

// Two pictures put in place in turn, a run after each: each picture is kept
// once under a dated name, however often it comes back.
TEST(SecondRuns, PicturesSwappedBackAndForthAreKeptOnceEach) {
  const std::string image = "skin/main.png";
  const Bytes other = build_png(16, 8, 8, 2, noise(16 * 8 * 3, 12));
  fakes::FakeFiles files;
  files.files[image] = kOriginal;
  ASSERT_TRUE(transform_runs::transform(files, image, "50\n").ok);
  for (int swap = 1; swap <= 6; ++swap) {
    files.files[image] = swap % 2 ? other : kOriginal;
    const auto run = transform_runs::transform(files, image, "50\n");
    EXPECT_TRUE(run.ok) << run.text();
    EXPECT_EQ(files.files[image + ".bak"], swap % 2 ? other : kOriginal);
    if (swap > 2) {
      const std::string held = std::string("skin/main.png.20261211-104530") +
                               (swap % 2 ? "" : "-2") + ".bak";
      EXPECT_EQ(run.lines.at(0),
                "图片已换成另一张，旧的备份不是它的原图，它已保存在: " + held);
    }
  }
  EXPECT_EQ(files.files.size(), 4u);  // the image, its backup, two kept
}

}  // namespace
