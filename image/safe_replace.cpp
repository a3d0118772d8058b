// Write beside, then move over: the move is the only step that touches the
// user's file, and it either happens whole or not at all.
#include "image/safe_replace.h"

#include "image/skin_files.h"

namespace image {

// Tries the names in order and stops at the first one `create` makes; with the four names from
// skin_files.h, "main.png.tmp" is used unless something already stands there, then
// "main.png.tmp1", and so on.
bool write_temporary(platform::Files& files,
                     const std::vector<std::string>& temporaries,
                     const CreateAt& create, std::string& temporary,
                     std::string& error) {
  bool tried = false;
  for (const std::string& name : temporaries) {
    // A name where anything already stands is skipped without being opened or removed, so only a
    // free name is ever created.
    if (files.path_kind(name) != platform::PathKind::missing) continue;
    tried = true;
    switch (create(name, error)) {
      case platform::CreateOutcome::created:
        temporary = name;
        return true;
      // Something appeared at this name between the check and the create; it is left alone and the
      // next name is tried.
      case platform::CreateOutcome::name_taken:
        continue;
      // Any other failure ends the search at once, with `error` as `create` set it.
      case platform::CreateOutcome::failed:
        return false;
    }
  }
  // Only when every name was taken before any create was tried does this message replace `error`.
  if (!tried) {
    error = temporaries.front() + ": 这个临时文件名和备用的名字都已被占用";
  }
  return false;
}

bool replace_contents(platform::Files& files, const std::string& path,
                      const std::vector<std::string>& temporaries,
                      const std::vector<platform::ByteSpan>& pieces,
                      std::string& error) {
  std::string temporary;
  const auto write = [&](const std::string& name, std::string& failure) {
    return files.create_file(name, pieces, failure);
  };
  if (!write_temporary(files, temporaries, write, temporary, error)) {
    return false;
  }
  if (!files.replace_file(temporary, path, error)) {
    // The temporary is removed so a failed move leaves neither a new file nor a changed `path`.
    files.remove_file(temporary);
    return false;
  }
  return true;
}

bool replace_image(platform::Files& files, platform::Console& console,
                   const SkinFiles& names,
                   const std::vector<platform::ByteSpan>& pieces,
                   const std::string& failure) {
  std::string error;
  if (replace_contents(files, names.image, names.image_temporaries, pieces,
                       error)) {
    return true;
  }
  console.line(failure, names.image);
  console.line("原因: ", error);
  return false;
}

bool still_as_read(platform::Files& files, const std::string& path,
                   const Fingerprint& expected, std::string& unread) {
  Fingerprint now;
  std::string error;
  unread.clear();
  switch (fingerprint_file(files, path, now, error)) {
    case platform::ReadOutcome::read:
      return now == expected;
    // A file that is gone counts as changed and leaves `unread` empty, so report_changed says it
    // was moved rather than unreadable.
    case platform::ReadOutcome::missing:
      return false;
    // Every other outcome, such as in use or denied, passes its cause on through `unread`.
    default:
      unread = error;
      return false;
  }
}

void report_changed(platform::Console& console, const std::string& path,
                    const std::string& unread) {
  if (unread.empty()) {
    console.line("图片在本次读取之后被其他程序改动或移走了，没有写入，它现在的样子保持不变: ",
                 path);
    return;
  }
  console.line("无法再次读取图片，不能确认它没有被其他程序改动，没有写入，它现在的样子保持不变: ",
               path);
  console.line("原因: ", unread);
}

}  // namespace image
