// Restoring from the backup changes nothing unless a whole backup can be
// put in place in one step; the console says why.
#include "image/restore_original.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>

#include "codec/image_codec.h"
#include "fakes/fake_files.h"
#include "fakes/fake_services.h"
#include "image_files.h"
#include "transform_runs.h"

namespace {

using testing_images::Bytes;
using Files = fakes::FakeFiles;

TEST(Restore, LeavesBothFilesAsTheyWereWhenItCannotOrNeedNot) {
  const std::string image = "/skin/main.png", backup = image + ".bak";
  const Bytes original = testing_images::build_png(12, 6, 8, 2, Bytes(216, 7));
  const std::string unusable = "备份文件不是完整的图片，无法恢复，图片未作修改: ";
  const std::string failed = "恢复失败，图片保持原样: ";
  const struct {
    void (*arrange)(Files&, const Bytes&);
    std::string line;
    std::string reason = "";  // in the line after
  } cases[] = {
      {[](Files& f, const Bytes&) { f.files.erase("/skin/main.png.bak"); },
       "没有找到备份文件，无法恢复，图片未作修改: " + backup},
      {[](Files& f, const Bytes&) {
         f.files.erase("/skin/main.png.bak");
         f.links.insert("/skin/main.png.bak");
       }, "备份位置不是普通文件(而是文件夹、链接、管道或设备)，无法恢复，图片未作修改: " + backup},
      {[](Files& f, const Bytes&) { f.files["/skin/main.png.bak"].clear(); },
       "备份文件是空的，无法恢复，图片未作修改: " + backup},
      // A whole backup that cannot be read now is never called broken.
      {[](Files& f, const Bytes&) { f.in_use.insert("/skin/main.png.bak"); },
       "备份文件正被其他程序使用，无法恢复，图片未作修改: " + backup},
      {[](Files& f, const Bytes&) { f.denied.insert("/skin/main.png.bak"); },
       "没有读取备份文件的权限，无法恢复，图片未作修改: " + backup},
      {[](Files& f, const Bytes&) { f.no_room.insert("/skin/main.png.bak"); },
       "内存不足，无法检查备份文件，无法恢复，图片未作修改: " + backup},
      {[](Files& f, const Bytes&) { f.in_use.insert("/skin/main.png"); },
       "图片正被其他程序使用，无法恢复，图片未作修改: " + image},
      {[](Files& f, const Bytes&) { f.no_room.insert("/skin/main.png"); },
       "内存不足，无法读取图片，无法恢复，图片未作修改: " + image},
      {[](Files& f, const Bytes&) {
         f.files.erase("/skin/main.png");
         f.folders.insert("/skin/main.png");
       }, "图片位置不是普通文件(而是文件夹、链接、管道或设备)，无法恢复，图片未作修改: " + image},
      {[](Files& f, const Bytes& o) {
         f.files["/skin/main.png.bak"] = Bytes(o.begin(), o.end() - 30);
       }, unusable + backup},
      {[](Files& f, const Bytes& o) { f.files["/skin/main.png"] = o; },
       "图片与备份完全相同，已经是原图，无需恢复: " + image},
      {[](Files& f, const Bytes&) { f.writes_break_after = 40; }, failed + image},
      // A copy that does not read back as the picture read is no copy.
      {[](Files& f, const Bytes&) {
         f.written_wrong = "/skin/main.20261211-104530.png";
       }, failed + image, "写下的内容与读到的图片不符"},
      // The copy of the picture made for the restore goes with it.
      {[](Files& f, const Bytes&) { f.replace_refused = true; }, failed + image},
      // A tenth run within one second finds every dated name taken.
      {[](Files& f, const Bytes&) {
         for (const char* count : {"", "-2", "-3", "-4", "-5", "-6", "-7", "-8", "-9"}) {
           f.files[std::string("/skin/main.20261211-104530") + count + ".png"] = {1};
         }
       }, failed + image, "这一秒内可用的带日期的名字(/skin/main.20261211-104530.png 到 -9)都已被占用"},
      {[](Files& f, const Bytes&) { f.lock_busy = true; },
       "另一个skinalpha正在处理这个皮肤，图片未作修改: " + image},
      // Not "no main.png": the folder is there and may not be read.
      {[](Files& f, const Bytes&) { f.lock_denied = true; },
       "无法读取皮肤文件夹(没有权限)，图片未作修改: /skin: denied"},
  };
  for (const auto& c : cases) {
    Files files;
    files.files = {{image, Bytes(90, 'x')}, {backup, original}};
    c.arrange(files, original);
    const auto before = files.files;
    fakes::FakeConsole console;
    EXPECT_FALSE(image::restore_original(files, console, image)) << c.line;
    EXPECT_EQ(files.files, before) << c.line;
    EXPECT_EQ(console.lines().at(0), c.line);
    if (!c.reason.empty()) {
      EXPECT_NE(console.lines().at(1).find(c.reason), std::string::npos)
          << console.lines().at(1);
    }
    // Rewriting identical bytes would leave them equal, yet is a write.
    const bool wrote = std::any_of(files.calls.begin(), files.calls.end(),
        [](const std::string& call) {
          return call.rfind("write:", 0) == 0 || call.rfind("copy:", 0) == 0;
        });
    EXPECT_EQ(wrote, c.line.rfind(failed, 0) == 0) << c.line;
  }
}

// The restore never writes over a picture the backup cannot make again: any
// image but the backup's bytes or this tool's own output of them is first
// copied to a dated name, unless a dated name already holds it.
TEST(Restore, KeepsAnImageTheBackupCannotMakeAgainUnderADatedName) {
  const std::string image = "/skin/main.png", backup = image + ".bak";
  const std::string dated = "/skin/main.20261211-104530.png";
  const std::string earlier = "/skin/main.20200101-120000-2.png";
  // 6000 pixels: 18 of them, 0.3%, hold a signature.
  const Bytes original = testing_images::build_png(
      100, 60, 8, 2, testing_images::noise(18000, 3));
  const Bytes other = testing_images::build_png(
      100, 60, 8, 2, testing_images::noise(18000, 4));
  const auto output = [](Files& f) {
    EXPECT_TRUE(transform_runs::transform(f, "/skin/main.png", "30\n").ok);
    return f.files["/skin/main.png"];
  };
  const struct {
    const char* name;
    std::function<void(Files&, const Bytes& original, const Bytes& other)> arrange;
    std::string held;  // the name that holds the picture afterwards
  } cases[] = {
      {"another picture put in its place",
       [](Files& f, const Bytes&, const Bytes& o) { f.files["/skin/main.png"] = o; },
       dated},
      {"bytes that are no picture",
       [](Files& f, const Bytes&, const Bytes&) {
         f.files["/skin/main.png"] = Bytes(90, 'x');
       },
       dated},
      {"this tool's own output",
       [&](Files& f, const Bytes&, const Bytes&) { output(f); }, ""},
      {"an earlier build's output: the colours, one alpha, no mark",
       [](Files& f, const Bytes& o, const Bytes&) {
         f.files["/skin/main.png"] = testing_images::edited_keeping_text(
             o, [](int, Bytes& rgba) {
               for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 77;
             });
       },
       dated},
      {"its output one level brighter, saved with its text",
       [&](Files& f, const Bytes&, const Bytes&) {
         f.files["/skin/main.png"] = testing_images::edited_keeping_text(
             output(f), [](int, Bytes& rgba) {
               for (std::size_t i = 0; i < rgba.size(); ++i) {
                 if (i % 4 != 3 && rgba[i] < 255) ++rgba[i];
               }
             });
       },
       dated},
      {"its output signed over 0.3% of the pixels, saved with its text",
       [&](Files& f, const Bytes&, const Bytes&) {
         f.files["/skin/main.png"] = testing_images::edited_keeping_text(
             output(f), [](int width, Bytes& rgba) {
               for (int x = 40; x < 58; ++x) {
                 std::fill_n(rgba.begin() + (50 * width + x) * 4, 3, 255);
               }
             });
       },
       dated},
      {"its output made an animation whose first frame it is",
       [&](Files& f, const Bytes&, const Bytes&) {
         f.files["/skin/main.png"] = testing_images::animated(output(f));
       },
       dated},
      {"another picture already kept under a dated name",
       [&](Files& f, const Bytes&, const Bytes& o) {
         f.files["/skin/main.png"] = o;
         f.files[earlier] = o;
       },
       earlier},
      {"nothing at all",
       [](Files& f, const Bytes&, const Bytes&) { f.files.erase("/skin/main.png"); },
       ""},
  };
  for (const auto& c : cases) {
    Files files;
    files.files = {{image, original}, {backup, original}};
    c.arrange(files, original, other);
    const auto before = files.files;
    fakes::FakeConsole console;
    EXPECT_TRUE(image::restore_original(files, console, image)) << c.name;
    EXPECT_EQ(files.files[image], original) << c.name;
    EXPECT_EQ(files.files[backup], original) << c.name;
    EXPECT_EQ(files.files.size(), c.held.empty() ? 2u : 3u) << c.name;
    if (!c.held.empty()) {
      EXPECT_EQ(files.files[c.held], before.at(image)) << c.name;
      EXPECT_EQ(console.lines().at(0),
                std::string("现在的图片不是本工具用备份原样制作的，") +
                    (c.held == dated ? "已把它复制保存为: " : "它已保存在: ") +
                    c.held)
          << c.name;
    }
  }
}

// Another program writes main.png while the restore works, at the last
// moment before the replace: that picture stays, and so does the copy of the
// one read, which may now exist nowhere else.
TEST(Restore, APictureWrittenMeanwhileIsNeverReplaced) {
  const std::string image = "/skin/main.png", backup = image + ".bak";
  const std::string dated = "/skin/main.20261211-104530.png";
  const Bytes original = testing_images::build_png(12, 6, 8, 2, Bytes(216, 7));
  const Bytes read(90, 'x'), meanwhile(70, 'y');
  int check = -1;
  {
    Files files;
    files.files = {{image, read}, {backup, original}};
    fakes::FakeConsole console;
    ASSERT_TRUE(image::restore_original(files, console, image));
    const auto replace = std::find(files.calls.begin(), files.calls.end(),
                                   "replace:" + image + ".tmp>" + image);
    ASSERT_NE(replace, files.calls.end());
    check = static_cast<int>(std::find(std::make_reverse_iterator(replace),
                                       files.calls.rend(), "chunks:" + image)
                                 .base() - files.calls.begin()) - 1;
  }
  Files files;
  files.files = {{image, read}, {backup, original}};
  files.write_at_call = check;
  files.path_written_meanwhile = image;
  files.written_meanwhile = meanwhile;
  fakes::FakeConsole console;
  EXPECT_FALSE(image::restore_original(files, console, image));
  EXPECT_EQ(files.files, (std::map<std::string, Bytes>{
                             {image, meanwhile}, {backup, original}, {dated, read}}));
  EXPECT_EQ(console.lines(),
            (std::vector<std::string>{
                "现在的图片不是本工具用备份原样制作的，已把它复制保存为: " + dated,
                "图片在本次读取之后被其他程序改动或移走了，没有写入，它现在的样子保持不变: " + image}));
}

}  // namespace
