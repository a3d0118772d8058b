// Restoring writes only the bytes of a backup that was just seen to decode,
// so it can never put a cut-short or foreign file where the client looks for
// the skin; and it never writes over a picture that exists nowhere else: an
// image not made from the backup is first given a dated name.
#include "image/restore_original.h"

#include "codec/image_codec.h"
#include "image/backup.h"
#include "image/backup_origin.h"
#include "image/image_lock.h"
#include "image/safe_replace.h"
#include "image/skin_files.h"

namespace image {
namespace {

enum class Current { absent, the_backup, made_from_backup, its_own, blocked };

// What the image is beside the whole backup decoded into `original`; for
// `blocked`, says on the console why nothing can be done.
Current judge_image(platform::Files& files, platform::Console& console,
                    const SkinFiles& names, const Fingerprint& backup,
                    const DecodedImage& original) {
  const std::string& path = names.image;
  switch (files.path_kind(path)) {
    case platform::PathKind::missing:
      return Current::absent;
    case platform::PathKind::folder:
    case platform::PathKind::other:
      console.line("图片位置不是普通文件(而是文件夹、链接、管道或设备)，无法恢复，图片未作修改: ",
                   path);
      return Current::blocked;
    case platform::PathKind::file:
      break;
  }
  std::unique_ptr<platform::FileView> view;
  std::string error;
  switch (files.view_file(path, SIZE_MAX, view, error)) {
    case platform::ReadOutcome::read:
      break;
    case platform::ReadOutcome::missing:
      return Current::absent;
    case platform::ReadOutcome::in_use:
      console.line("图片正被其他程序使用，无法恢复，图片未作修改: ", path);
      console.line("请关闭正在使用它的程序后再运行。");
      return Current::blocked;
    case platform::ReadOutcome::denied:
      console.line("没有读取图片的权限，无法恢复，图片未作修改: ", path);
      return Current::blocked;
    case platform::ReadOutcome::too_large:
    case platform::ReadOutcome::failed:
      console.line("无法读取图片，无法恢复，图片未作修改: ", path);
      console.line("原因: ", error);
      return Current::blocked;
  }
  if (view->size() == 0) return Current::made_from_backup;  // nothing to keep
  if (holds_bytes_of(files, path, view->size(), backup)) {
    return Current::the_backup;
  }
  if (read_mark(view->data(), view->size(), backup) ==
      Mark::names_this_backup) {
    return Current::made_from_backup;
  }
  DecodedImage image;
  if (decode_image(view->data(), view->size(), image) ==
          DecodeResult::decoded &&
      same_picture(image, original)) {
    return Current::made_from_backup;
  }
  return Current::its_own;
}

}  // namespace

bool restore_original(platform::Files& files, platform::Console& console,
                      const std::string& image_path) {
  const SkinFiles names = skin_files_for(image_path);
  std::unique_ptr<platform::HeldLock> lock;
  if (!lock_image(files, console, names, lock)) return false;
  remove_leftovers(files, names);

  BackupCheck backup = look_at_backup(files, names);
  DecodedImage original;
  if (backup.state == BackupState::present) {
    decode_backup(files, names, backup, original);
  }
  if (backup.state != BackupState::usable) {
    report_backup(console, backup, names, true);
    return false;
  }
  const Current current =
      judge_image(files, console, names, backup.fingerprint, original);
  original.pixels.reset();
  switch (current) {
    case Current::blocked:
      return false;
    case Current::the_backup:
      console.line("图片与备份完全相同，已经是原图，无需恢复: ", image_path);
      return false;
    case Current::absent:
    case Current::made_from_backup:
    case Current::its_own:
      break;
  }

  // The backup's bytes are copied beside the image and checked against what
  // was judged whole before anything of the user's is moved.
  const auto copy = [&](const std::string& name, std::string& failure) {
    return files.copy_to_new_file(names.backup, name, failure);
  };
  std::string temporary;
  std::string error;
  Fingerprint copied;
  bool ready = write_temporary(files, names.image_temporaries, copy, temporary,
                               error);
  if (ready &&
      (fingerprint_file(files, temporary, copied, error) !=
           platform::ReadOutcome::read ||
       copied != backup.fingerprint)) {
    if (error.empty()) error = names.backup + ": 复制时内容改变了";
    files.remove_file(temporary);
    ready = false;
  }
  std::string kept;
  if (ready && current == Current::its_own &&
      !keep_aside(files, image_path, ".png", kept, error)) {
    kept.clear();
    files.remove_file(temporary);
    ready = false;
  }
  if (ready && !files.replace_file(temporary, image_path, error)) {
    files.remove_file(temporary);
    ready = false;
    // The user's picture goes back under its own name.
    std::string unmoved;
    if (!kept.empty() && files.move_if_absent(kept, image_path, unmoved) ==
                             platform::MoveOutcome::moved) {
      kept.clear();
    }
  }
  if (!kept.empty()) {
    console.line("现在的图片不是用备份制作的，已把它改名保存为: ", kept);
  }
  if (!ready) {
    console.line(kept.empty() ? "恢复失败，图片保持原样: "
                              : "恢复失败，原图仍在备份中: ",
                 kept.empty() ? image_path : names.backup);
    console.line("原因: ", error);
    return false;
  }
  console.line("已用备份恢复原图，重启QQ生效: ", image_path);
  return true;
}

}  // namespace image
