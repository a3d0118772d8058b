// Restoring from the backup changes nothing unless a whole backup can be
// put in place in one step; the console says why.
#include "image/restore_original.h"

#include <gtest/gtest.h>

#include <algorithm>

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
      {[](Files& f, const Bytes&) { f.in_use.insert("/skin/main.png"); },
       "图片正被其他程序使用，无法恢复，图片未作修改: " + image},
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
      {[](Files& f, const Bytes&) { f.replace_refused = true; }, failed + image},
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
    // Rewriting identical bytes would leave them equal, yet is a write.
    const bool wrote = std::any_of(files.calls.begin(), files.calls.end(),
        [](const std::string& call) {
          return call.rfind("write:", 0) == 0 || call.rfind("copy:", 0) == 0;
        });
    EXPECT_EQ(wrote, c.line.rfind(failed, 0) == 0) << c.line;
  }
}

// The restore never writes over a picture that exists nowhere else: an image
// the tool did not make from this backup is first kept under a dated name.
TEST(Restore, KeepsAnImageNotMadeFromTheBackupUnderADatedName) {
  const std::string image = "/skin/main.png", backup = image + ".bak";
  const std::string dated = "/skin/main.20261211-104530.png";
  const Bytes original = testing_images::build_png(
      12, 6, 8, 2, testing_images::noise(216, 3));
  const Bytes other = testing_images::build_png(
      12, 6, 8, 2, testing_images::noise(216, 4));
  const struct {
    const char* name;
    void (*arrange)(Files&, const Bytes& original, const Bytes& other);
    bool kept;
  } cases[] = {
      {"another picture put in its place",
       [](Files& f, const Bytes&, const Bytes& o) { f.files["/skin/main.png"] = o; },
       true},
      {"bytes that are no picture",
       [](Files& f, const Bytes&, const Bytes&) {
         f.files["/skin/main.png"] = Bytes(90, 'x');
       },
       true},
      {"this tool's own output",
       [](Files& f, const Bytes&, const Bytes&) {
         EXPECT_TRUE(transform_runs::transform(f, "/skin/main.png", "30\n").ok);
       },
       false},
      {"an earlier build's output: the colours, one alpha, no mark",
       [](Files& f, const Bytes& o, const Bytes&) {
         image::DecodedImage decoded;
         ASSERT_EQ(image::decode_image(o.data(), o.size(), decoded),
                   image::DecodeResult::decoded);
         Bytes rgba(decoded.pixels.get(),
                    decoded.pixels.get() + decoded.pixel_count() * 4);
         for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 77;
         f.files["/skin/main.png"] = testing_images::build_png(12, 6, 8, 6, rgba);
       },
       false},
      {"nothing at all",
       [](Files& f, const Bytes&, const Bytes&) { f.files.erase("/skin/main.png"); },
       false},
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
    EXPECT_EQ(files.files.count(dated), c.kept ? 1u : 0u) << c.name;
    if (c.kept) {
      EXPECT_EQ(files.files[dated], before.at(image)) << c.name;
      EXPECT_EQ(console.lines().at(0),
                "现在的图片不是用备份制作的，已把它改名保存为: " + dated);
    }
    EXPECT_EQ(files.files.size(), c.kept ? 3u : 2u) << c.name;
  }
}

}  // namespace
