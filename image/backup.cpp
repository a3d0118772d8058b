// The backup is written like the image is replaced: beside, flushed, then
// named in one step. A run killed at any moment leaves either no backup or a
// whole one, never a cut-short file that a later run would take for the
// original. Nothing that stands at the backup path is ever removed: a stale
// backup is only given another name.
#include "image/backup.h"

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
  return state == BackupState::missing || state == BackupState::empty;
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
      return;
  }
}

bool keep_aside(platform::Files& files, const std::string& path,
                const std::string& extension, std::string& kept,
                std::string& error) {
  const platform::LocalTime now = files.local_time_now();
  const std::string dated = dated_name(path, extension, now);
  // Two runs within one second: the later name gets a count.
  for (int count = 1; count <= 9; ++count) {
    kept = count == 1 ? dated
                      : dated.substr(0, dated.size() - extension.size()) + "-" +
                            std::to_string(count) + extension;
    switch (files.move_if_absent(path, kept, error)) {
      case platform::MoveOutcome::moved:
        return true;
      case platform::MoveOutcome::target_exists:
        continue;
      case platform::MoveOutcome::failed:
        return false;
    }
  }
  error = kept + ": 已存在";
  return false;
}

bool write_backup(platform::Files& files, platform::Console& console,
                  const SkinFiles& names, BackupState state,
                  Fingerprint& fingerprint) {
  const std::string& backup = names.backup;
  const auto copy = [&](const std::string& name, std::string& failure) {
    return files.copy_to_new_file(names.image, name, failure);
  };
  std::string temporary;
  std::string error;
  const bool written = write_temporary(files, names.backup_temporaries, copy,
                                       temporary, error);
  bool kept = written && fingerprint_file(files, temporary, fingerprint,
                                          error) == platform::ReadOutcome::read;
  if (kept && state == BackupState::empty) {
    // An empty file holds nothing of the original; a whole copy may take
    // its place.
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
    // Only a file this run wrote is removed; a failed copy left nothing.
    if (written) files.remove_file(temporary);
    console.line("无法备份到 " + backup + "，图片未作修改: ", error);
  }
  return kept;
}

}  // namespace image
