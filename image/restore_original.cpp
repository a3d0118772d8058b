// Restoring writes only the bytes of a backup that was just seen to decode,
// so it can never put a cut-short or foreign file where the client looks for
// the skin; and it never writes over a picture that exists nowhere else: an
// image the backup cannot make again is first copied to a dated name, and
// only then is main.png replaced, in one step, so no moment leaves none.
#include "image/restore_original.h"


#include "codec/image_codec.h"
#include "image/backup.h"
#include "image/backup_origin.h"
#include "image/image_lock.h"
#include "image/kept_copies.h"
#include "image/safe_replace.h"
#include "image/skin_files.h"

namespace image {
namespace {

enum class Current {
  absent,
  the_backup,
  made_again,  // nothing the backup cannot make again: this tool's output, or an empty file
  to_keep,     // anything else: an edit, an animation, another picture
  blocked,
};

// What the image is beside the backup whose bytes `backup` names; for
// `blocked`, says on the console why nothing can be done. Leaves the
// image's bytes in `view` and their fingerprint in `read`.
Current judge_image(platform::Files& files, platform::Console& console,
                    const SkinFiles& names, const Fingerprint& backup,
                    std::unique_ptr<platform::FileView>& view,
                    Fingerprint& read) {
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
    case platform::ReadOutcome::no_memory:
      console.line("内存不足，无法读取图片，无法恢复，图片未作修改: ", path);
      return Current::blocked;
    case platform::ReadOutcome::too_large:
    case platform::ReadOutcome::failed:
      console.line("无法读取图片，无法恢复，图片未作修改: ", path);
      console.line("原因: ", error);
      return Current::blocked;
  }
  read = fingerprint_of(*view);
  if (view->size() == 0) return Current::made_again;  // nothing to keep
  if (read == backup) return Current::the_backup;
  // Only proof counts here: a picture that merely looks made from the
  // backup may hold an edit, a frame of an animation, a level's change.
  return read_mark(view->data(), view->size(), backup) == Mark::this_output
             ? Current::made_again
             : Current::to_keep;
}

bool restore_locked(platform::Files& files, platform::Console& console,
                    const SkinFiles& names) {
  const std::string& image_path = names.image;
  BackupCheck backup = look_at_backup(files, names);
  {
    DecodedImage original;
    if (backup.state == BackupState::present) {
      decode_backup(files, names, backup, original);
    }
  }
  if (backup.state != BackupState::usable) {
    report_backup(console, backup, names, true);
    return false;
  }
  std::unique_ptr<platform::FileView> view;
  Fingerprint read;
  const Current current =
      judge_image(files, console, names, backup.fingerprint, view, read);
  switch (current) {
    case Current::blocked:
      return false;
    case Current::the_backup:
      console.line("图片与备份完全相同，已经是原图，无需恢复: ", image_path);
      return false;
    case Current::absent:
    case Current::made_again:
    case Current::to_keep:
      break;
  }

  // The backup's bytes are copied beside the image and checked against what
  // was judged whole before anything of the user's is touched.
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
  // The picture is copied, never moved, so main.png stands at every moment.
  std::string kept;
  Kept keeping = Kept::failed;
  if (ready && current == Current::to_keep) {
    keeping = keep_copy(files, names, *view, read, kept, error);
    ready = keeping != Kept::failed;
    if (!ready) files.remove_file(temporary);
  }
  view.reset();  // replaced below; nothing may hold it open
  const auto say_kept = [&] {
    if (keeping == Kept::failed || kept.empty()) return;
    const std::string why = "现在的图片不是本工具用备份原样制作的，";
    console.line(why + (keeping == Kept::kept ? "已把它复制保存为: "
                                              : "它已保存在: "),
                 kept);
  };
  if (ready && current == Current::absent &&
      files.path_kind(image_path) != platform::PathKind::missing) {
    console.line("本次查看之后有其他程序在这里放了图片，没有写入，它保持不变: ",
                 image_path);
    files.remove_file(temporary);
    return false;
  }
  std::string unread;
  if (ready && current != Current::absent &&
      !still_as_read(files, image_path, read, unread)) {
    say_kept();  // the copy may be all that is left of the picture read
    report_changed(console, image_path, unread);
    files.remove_file(temporary);
    return false;
  }
  if (ready && !files.replace_file(temporary, image_path, error)) {
    files.remove_file(temporary);
    // The picture is still main.png: the copy just made is one too many.
    if (keeping == Kept::kept && files.remove_file(kept)) kept.clear();
    ready = false;
  }
  say_kept();
  if (!ready) {
    console.line("恢复失败，图片保持原样: ", image_path);
    console.line("原因: ", error);
    return false;
  }
  console.line("已用备份恢复原图，重启QQ生效: ", image_path);
  return true;
}

}  // namespace

bool restore_original(platform::Files& files, platform::Console& console,
                      const std::string& image_path) {
  return run_locked(
      files, console, image_path,
      [&](const SkinFiles& names) {
        return restore_locked(files, console, names);
      },
      [&](const SkinFiles&) {
        // main.png is replaced in one step: whatever step ran out, no
        // picture is lost.
        console.line("内存不足，无法完成恢复: ", image_path);
      });
}

}  // namespace image
