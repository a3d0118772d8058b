// One transform run, step by step, with the console lines the user follows.
#include "image/opacity_transform.h"


#include "codec/image_codec.h"
#include "codec/png_chunk.h"
#include "codec/png_plan.h"
#include "image/backup.h"
#include "image/backup_origin.h"
#include "image/image_lock.h"
#include "image/kept_copies.h"
#include "image/opacity.h"
#include "image/safe_replace.h"
#include "image/skin_files.h"

namespace image {
namespace {

// The widened file stays only until the final save, or for good when the
// run ends at the prompt, so it is written quickly but compressed: no larger
// than a few times the picture's own file.
constexpr PngPlan kWideningPlan{1, {1, 0, Deflater::libdeflate}};

struct Loaded {
  platform::ReadOutcome read = platform::ReadOutcome::failed;
  DecodeResult decoded = DecodeResult::unreadable;
  const char* format = "";
  std::string error;
  bool ok() const {
    return read == platform::ReadOutcome::read &&
           decoded == DecodeResult::decoded;
  }
};

// Ends a load with "加载完成" and, when it gave no pixels, the true reason.
bool report_load(platform::Console& console, const Loaded& loaded,
                 const std::string& path) {
  console.line("加载完成");
  switch (loaded.read) {
    case platform::ReadOutcome::read:
      break;
    case platform::ReadOutcome::missing:
      report_missing_image(console, path);
      return false;
    case platform::ReadOutcome::in_use:
      console.line("图片正被其他程序使用，图片未作修改: ", path);
      console.line("请关闭正在使用它的程序后再运行。");
      return false;
    case platform::ReadOutcome::denied:
      console.line("没有读取图片的权限，图片未作修改: ", path);
      return false;
    case platform::ReadOutcome::too_large:
      console.line("图片尺寸过大，无法处理: ", path);
      return false;
    case platform::ReadOutcome::no_memory:
      console.line("内存不足，无法读取图片，图片未作修改: ", path);
      return false;
    case platform::ReadOutcome::failed:
      console.line("无法读取图片(文件缺失、不完整或不是图片): ", path);
      console.line("原因: ", loaded.error);
      return false;
  }
  switch (loaded.decoded) {
    case DecodeResult::decoded:
      return true;
    case DecodeResult::too_large:
      console.line("图片尺寸过大，无法处理: ", path);
      return false;
    case DecodeResult::unsupported:
      console.line(std::string("不支持这种图片格式(") + loaded.format +
                       ")，图片未作修改: ",
                   path);
      return false;
    case DecodeResult::incomplete:
      console.line("图片文件不完整，图片未作修改: ", path);
      return false;
    case DecodeResult::no_memory:
      console.line("内存不足，无法读取图片，图片未作修改: ", path);
      return false;
    case DecodeResult::unreadable:
      break;
  }
  console.line("无法读取图片(文件缺失、不完整或不是图片): ", path);
  return false;
}

enum class Saved { saved, failed, changed };

// Every PNG written carries the mark that names the backup it was made
// from and binds the file's other bytes; it goes right after IHDR, where
// every reader meets it first. The image is replaced only while it still
// holds the bytes `expected` names, which then name the bytes written.
Saved save(platform::Files& files, platform::Console& console,
           const SkinFiles& names, const DecodedImage& image,
           const PngPlan& plan, const Fingerprint& backup,
           Fingerprint& expected, const std::string& failure,
           KeptRows* kept = nullptr) {
  EncodedPng png;
  if (!encode_png(image.pixels.get(), image.width, image.height, plan, png, {},
                  kept)) {
    console.line("内存不足，无法保存: ", names.image);
    return Saved::failed;
  }
  std::vector<platform::ByteSpan> pieces;
  for (const Piece& piece : png.pieces) pieces.push_back({piece.data, piece.size});
  const std::vector<unsigned char> mark =
      backup_mark(backup, fingerprint_of(pieces));
  const std::size_t header = 8 + 12 + read_be32(pieces[0].data + 8);
  const platform::ByteSpan after_header{pieces[0].data + header,
                                        pieces[0].size - header};
  pieces[0].size = header;
  pieces.insert(pieces.begin() + 1,
                {{mark.data(), mark.size()}, after_header});
  std::string unread;
  if (!still_as_read(files, names.image, expected, unread)) {
    report_changed(console, names.image, unread);
    return Saved::changed;
  }
  if (!replace_image(files, console, names, pieces, failure)) {
    return Saved::failed;
  }
  expected = fingerprint_of(pieces);
  return Saved::saved;
}

// What the image holds after a run that ended short of the final save.
void report_state(platform::Console& console, const SkinFiles& names,
                  bool widened) {
  if (widened) {
    console.line("图片已转换为四通道PNG格式保存，仍是原来的画面: ",
                 names.image);
  }
  console.line("原图保存在备份中: ", names.backup);
}

// Judges the image, decoded from `image_file` whose bytes `read` names,
// beside the backup, two ways apart. `stale`: the backup is not the
// original of this picture (another picture was put in place), so the
// image becomes the backup. `keep`: the backup cannot make this file again
// (neither its bytes nor this tool's own output of it), so the image is
// kept under a dated name before it is replaced. `backup` is left `usable`,
// or says why it blocks the run.
void judge_image(platform::Files& files, const SkinFiles& names,
                 const platform::FileView& image_file, const Fingerprint& read,
                 const DecodedImage& image, BackupCheck& backup, bool& stale,
                 bool& keep) {
  stale = keep = false;
  if (read == backup.fingerprint) {
    backup.state = BackupState::usable;  // it decoded as the image did
    return;
  }
  switch (read_mark(image_file.data(), image_file.size(), backup.fingerprint)) {
    case Mark::this_output:
      // Made from these very bytes after they were seen whole.
      backup.state = BackupState::usable;
      return;
    case Mark::names_this_backup:  // carried into an edit, or an earlier build's
    case Mark::names_another:
    case Mark::none:
      break;
  }
  DecodedImage original;
  decode_backup(files, names, backup, original);
  if (backup.state != BackupState::usable) return;
  // A mark that binds nothing proves nothing either way: an editor carries
  // it into any picture, and the backup may have been copied back by hand
  // from an older copy. The colours decide.
  stale = !same_picture(image, original);
  keep = !stale;  // when stale, the backup becomes its exact copy
}

// Puts the stale backup out of the way of a new one: under a dated name,
// or, when a dated file already holds its bytes, it is left to be replaced.
bool set_stale_backup_aside(platform::Files& files, platform::Console& console,
                            const SkinFiles& names, BackupCheck& backup) {
  const std::string changed = "图片已换成另一张，旧的备份不是它的原图，";
  const std::string held = dated_copy_of(files, names, backup.fingerprint);
  if (!held.empty()) {
    console.line(changed + "它已保存在: ", held);
    backup.state = BackupState::kept_elsewhere;
    return true;
  }
  std::string kept;
  std::string error;
  if (!keep_aside(files, names.backup, ".bak", kept, error)) {
    console.line("无法保留与现在的图片不符的旧备份，图片未作修改: ", error);
    return false;
  }
  console.line(changed + "已改名保存为: ", kept);
  backup.state = BackupState::missing;
  return true;
}

bool keep_image(platform::Files& files, platform::Console& console,
                const SkinFiles& names, platform::FileView& image_file,
                const Fingerprint& read) {
  const std::string why = "现在的图片不是本工具用备份原样制作的，";
  std::string kept;
  std::string error;
  switch (keep_copy(files, names, image_file, read, kept, error)) {
    case Kept::kept:
      console.line(why + "已把它复制保存为: ", kept);
      return true;
    case Kept::already_kept:
      console.line(why + "它已保存在: ", kept);
      return true;
    case Kept::failed:
      break;
  }
  console.line("无法保留现在的图片，图片未作修改: ", error);
  return false;
}

bool rewrite_locked(platform::Files& files, platform::Console& console,
                    const SkinFiles& names) {
  const std::string& image_path = names.image;
  BackupCheck backup = look_at_backup(files, names);
  if (blocks_the_run(backup.state)) {
    report_backup(console, backup, names, false);
    return false;
  }
  // The image is read and decoded before anything is said, the backup
  // judged beside it; the console then follows the steps in order.
  DecodedImage image;
  Loaded first;
  std::unique_ptr<platform::FileView> view;
  Fingerprint read;
  first.read = files.view_file(image_path, largest_image_file(), view,
                               first.error);
  if (first.read == platform::ReadOutcome::read) {
    // Named before the decode: what is written and checked later must be
    // the bytes that decoded.
    read = fingerprint_of(*view);
    // The file's pages need not stay beside the decoder's largest buffers.
    first.decoded = decode_image(view->data(), view->size(), image,
                                 [&view] { view->let_go_of_pages(); });
    first.format = image.format;
  }
  bool stale = false;
  bool keep = false;
  if (first.ok() && backup.state == BackupState::present) {
    judge_image(files, names, *view, read, image, backup, stale, keep);
    if (blocks_the_run(backup.state)) {
      report_backup(console, backup, names, false);
      return false;
    }
  }
  if (stale && !set_stale_backup_aside(files, console, names, backup)) {
    return false;
  }
  if (keep && !keep_image(files, console, names, *view, read)) return false;
  // The backup is made only from bytes that just decoded, written from
  // where they are held, so it is a whole image by construction.
  const bool backing_up = needs_backup(backup.state) && first.ok();
  if (backing_up) console.line("备份文件中");
  console.line("加载中..");
  if (!report_load(console, first, image_path)) return false;
  if (backing_up) {
    // The next write's rows are faulted in while the backup's bytes go to disk.
    const EncodeMemory rows(image.width, image.height);
    if (!write_backup(files, console, names, backup.state, *view, read,
                      backup.fingerprint)) {
      return false;
    }
  }
  view.reset();  // the image is replaced below; nothing may hold it open

  const bool widened = image.file_channels != 4;
  // A file with no alpha of its own decodes opaque everywhere, and the
  // alpha pass leaves one value everywhere: the widened write's rows serve
  // the final write, when it filters as that did, but for their alpha.
  KeptRows rows;
  KeptRows* kept = image.file_channels == 1 || image.file_channels == 3 ? &rows : nullptr;
  if (widened) {
    console.line("转换格式中 24=>32...");
    if (save(files, console, names, image, kWideningPlan, backup.fingerprint,
             read, "保存失败，图片保持原样: ", kept) != Saved::saved) {
      return false;
    }
    // The pixels written are the pixels held: nothing to read back.
    console.line("转换中格式完成，重新加载中..");
    console.line("加载完成");
  }

  console.line("输入不透明度(0-100)越小越透明(推荐50),回车确认");
  const OpacityReading reading = read_opacity(console);
  if (!reading.note.empty()) console.line(reading.note);
  if (reading.ended) {
    console.line("没有输入不透明度，透明度未改变: ", image_path);
    report_state(console, names, widened);
    return false;
  }
  console.line("转换中...");
  set_alpha(image.pixels.get(), image.pixel_count(),
            alpha_for_opacity(reading.opacity));
  console.line("转换完成，保存中...");
  const PngPlan final_plan =
      choose_final_plan(image.pixels.get(), image.width, image.height);
  switch (save(files, console, names, image, final_plan, backup.fingerprint,
               read, widened ? "保存失败: " : "保存失败，图片保持原样: ",
               kept)) {
    case Saved::saved:
      break;
    case Saved::failed:
      report_state(console, names, widened);
      return false;
    case Saved::changed:
      return false;
  }
  console.line("转换完毕，重启QQ生效！按任意退出");
  return true;
}

}  // namespace

bool rewrite_opacity(platform::Files& files, platform::Console& console,
                     const std::string& image_path) {
  return run_locked(
      files, console, image_path,
      [&](const SkinFiles& names) {
        return rewrite_locked(files, console, names);
      },
      [&](const SkinFiles& names) {
        // The backup, once made, is the original.
        console.line("内存不足，无法完成，图片没有改成半透明: ", image_path);
        if (files.path_kind(names.backup) == platform::PathKind::file) {
          console.line("原图保存在备份中: ", names.backup);
        }
      });
}

}  // namespace image
