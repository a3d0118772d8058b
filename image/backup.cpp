// The backup is written like the image is replaced: beside, flushed, then
// named in one step. A run killed at any moment leaves either no backup or a
// whole one, never a cut-short file that a later run would take for the
// original. Nothing that stands at the backup path is ever removed: a stale
// backup is only given another name.
#include "image/backup.h"

#include "image/kept_copies.h"
#include "image/safe_replace.h"

namespace image {

BackupCheck look_at_backup(platform::Files& files, const SkinFiles& names) {
  BackupCheck check;
  switch (files.path_kind(names.backup)) {
    case platform::PathKind::missing:
      check.state = BackupState::missing;
      return check;
    case platform::PathKind::folder:
    case platform::PathKind::other:
      check.state = BackupState::not_a_file;
      return check;
    case platform::PathKind::file:
      break;
  }
  // Opened first for the reason a read would fail, and for its length: a
  // file longer than any image is never read.
  {
    std::unique_ptr<platform::FileView> view;
    check.read = files.view_file(names.backup, largest_image_file(), view,
                                 check.error);
  }
  if (check.read == platform::ReadOutcome::read) {
    check.read = fingerprint_file(files, names.backup, check.fingerprint,
                                  check.error);
  }
  switch (check.read) {
    case platform::ReadOutcome::read:
      check.state = check.fingerprint.size == 0 ? BackupState::empty
                                                : BackupState::present;
      break;
    case platform::ReadOutcome::missing:
      check.state = BackupState::missing;
      break;
    default:
      check.state = BackupState::unreadable;
      break;
  }
  return check;
}

void decode_backup(platform::Files& files, const SkinFiles& names,
                   BackupCheck& check, DecodedImage& out) {
  std::unique_ptr<platform::FileView> view;
  check.read = files.view_file(names.backup, largest_image_file(), view,
                               check.error);
  if (check.read != platform::ReadOutcome::read) {
    check.state = BackupState::unreadable;
    return;
  }
  check.decoded = decode_image(view->data(), view->size(), out);
  if (check.decoded == DecodeResult::unsupported) check.error = out.format;
  check.state = check.decoded == DecodeResult::decoded ? BackupState::usable
                                                       : BackupState::undecoded;
}

bool needs_backup(BackupState state) {
  return state == BackupState::missing || state == BackupState::empty ||
         state == BackupState::kept_elsewhere;
}

bool blocks_the_run(BackupState state) {
  return state == BackupState::not_a_file ||
         state == BackupState::unreadable || state == BackupState::undecoded;
}

void report_backup(platform::Console& console, const BackupCheck& check,
                   const SkinFiles& names, bool restoring) {
  const std::string tail =
      (restoring ? "，无法恢复，图片未作修改: " : "，图片未作修改: ") +
      names.backup;
  switch (check.state) {
    case BackupState::missing:
      console.line("没有找到备份文件" + tail);
      return;
    case BackupState::empty:
      console.line("备份文件是空的" + tail);
      return;
    case BackupState::not_a_file:
      console.line("备份位置不是普通文件(而是文件夹、链接、管道或设备)" + tail);
      if (!restoring) console.line("请把它移走或改名后再运行。");
      return;
    case BackupState::unreadable:
      switch (check.read) {
        case platform::ReadOutcome::in_use:
          console.line("备份文件正被其他程序使用" + tail);
          console.line("请关闭正在使用它的程序后再运行。");
          return;
        case platform::ReadOutcome::denied:
          console.line("没有读取备份文件的权限" + tail);
          return;
        case platform::ReadOutcome::too_large:
          console.line("备份文件过大，无法检查" + tail);
          return;
        case platform::ReadOutcome::no_memory:
          console.line("内存不足，无法检查备份文件" + tail);
          return;
        default:
          console.line("无法读取备份文件" + tail);
          console.line("原因: ", check.error);
          return;
      }
    case BackupState::undecoded:
      switch (check.decoded) {
        case DecodeResult::no_memory:
          console.line("内存不足，无法检查备份文件" + tail);
          return;
        case DecodeResult::too_large:
          console.line("备份文件中的图片尺寸过大，无法检查" + tail);
          return;
        case DecodeResult::unsupported:
          console.line(std::string("备份文件的图片格式不受支持(") +
                       check.error + ")" + tail);
          return;
        default:
          console.line("备份文件不是完整的图片" + tail);
          console.line("它可能是原图仅有的副本，请不要删除它。");
          if (!restoring) {
            console.line("可以把它移到别处保存，再运行本工具重新备份现在的图片。");
          }
          return;
      }
    case BackupState::present:
    case BackupState::usable:
    case BackupState::kept_elsewhere:
      return;
  }
}

bool keep_aside(platform::Files& files, const std::string& path,
                const std::string& extension, std::string& kept,
                std::string& error) {
  const auto move = [&](const std::string& name, std::string& failure) {
    return files.move_if_absent(path, name, failure);
  };
  return place_under_dated_name(files, path, extension, move, kept, error);
}

bool write_backup(platform::Files& files, platform::Console& console,
                  const SkinFiles& names, BackupState state,
                  platform::FileView& image, const Fingerprint& read,
                  Fingerprint& fingerprint) {
  const std::string& backup = names.backup;
  // From the bytes that decoded, never the path opened again: another
  // program may have put other bytes there since.
  const auto write = [&](const std::string& name, std::string& failure) {
    return files.write_view_to_new_file(image, name, failure);
  };
  std::string temporary;
  std::string error;
  const bool written = write_temporary(files, names.backup_temporaries, write,
                                       temporary, error);
  bool kept = written && fingerprint_file(files, temporary, fingerprint,
                                          error) == platform::ReadOutcome::read;
  if (kept && fingerprint != read) {
    // A mapped file's pages come back from the disk: another program may
    // have written into the image since it decoded.
    error = temporary + ": 写下的内容与解码时读到的图片不符，图片可能刚被其他程序改动过";
    kept = false;
  }
  if (kept && (state == BackupState::empty ||
               state == BackupState::kept_elsewhere)) {
    // An empty file holds nothing of the original, and a backup a dated
    // copy holds loses nothing: a whole copy may take its place.
    kept = files.replace_file(temporary, backup, error);
  } else if (kept) {
    switch (files.move_if_absent(temporary, backup, error)) {
      case platform::MoveOutcome::moved:
        break;
      case platform::MoveOutcome::target_exists:
        error = backup + ": 已存在";
        kept = false;
        break;
      case platform::MoveOutcome::failed:
        kept = false;
        break;
    }
  }
  if (!kept) {
    // Only a file this run wrote is removed; a failed write left nothing.
    if (written) files.remove_file(temporary);
    console.line("无法备份到 " + backup + "，图片未作修改: ", error);
  }
  return kept;
}

}  // namespace image
