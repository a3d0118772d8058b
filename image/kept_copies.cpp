// A copy is looked for by its bytes, not by its name or its date: the user
// may have renamed nothing, copied anything back, or swapped two pictures a
// hundred times, and each picture still takes one dated file.
#include "image/kept_copies.h"

#include <cctype>
#include <memory>

#include "image/backup_origin.h"
#include "platform/paths.h"

namespace image {
namespace {

// Everything of `path` up to and including its last separator.
std::string folder_part(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (platform::is_path_separator(path[i - 1])) return path.substr(0, i);
  }
  return "";
}

std::size_t digits_at(const std::string& name, std::size_t at) {
  std::size_t count = 0;
  while (at + count < name.size() &&
         std::isdigit(static_cast<unsigned char>(name[at + count]))) {
    ++count;
  }
  return count;
}

// True for `stem`.<date>-<time><extension> and the same with "-<count>"
// before the extension, as dated_name and place_under_dated_name form them.
bool is_dated(const std::string& name, const std::string& stem,
              const std::string& extension) {
  if (name.size() <= stem.size() + extension.size() + 1 ||
      name.compare(0, stem.size(), stem) != 0 || name[stem.size()] != '.' ||
      name.compare(name.size() - extension.size(), extension.size(),
                   extension) != 0) {
    return false;
  }
  const std::size_t end = name.size() - extension.size();
  std::size_t at = stem.size() + 1;
  const std::size_t date = digits_at(name, at);
  if (date < 8 || at + date >= end || name[at + date] != '-') return false;
  at += date + 1;
  if (digits_at(name, at) != 6) return false;
  at += 6;
  if (at == end) return true;
  if (name[at] != '-') return false;
  const std::size_t count = digits_at(name, at + 1);
  return count > 0 && at + 1 + count == end;
}

}  // namespace

bool place_under_dated_name(platform::Files& files, const std::string& path,
                            const std::string& extension, const PlaceAt& place,
                            std::string& kept, std::string& error) {
  const std::string dated =
      dated_name(path, extension, files.local_time_now());
  const std::string counted = dated.substr(0, dated.size() - extension.size());
  for (int count = 1; count <= 9; ++count) {
    kept = count == 1 ? dated : counted + "-" + std::to_string(count) + extension;
    switch (place(kept, error)) {
      case platform::MoveOutcome::moved:
        return true;
      case platform::MoveOutcome::target_exists:
        continue;
      case platform::MoveOutcome::failed:
        kept.clear();
        return false;
    }
  }
  error = "这一秒内可用的带日期的名字(" + dated + " 到 -9)都已被占用，请过一秒后再运行";
  kept.clear();
  return false;
}

std::string dated_copy_of(platform::Files& files, const SkinFiles& names,
                          const Fingerprint& bytes) {
  const std::string folder = folder_part(names.image);
  const std::string image = names.image.substr(folder.size());
  const bool png = image.size() > 4 &&
                   image.compare(image.size() - 4, 4, ".png") == 0;
  const std::string image_stem = png ? image.substr(0, image.size() - 4) : image;
  std::vector<std::string> listed;
  std::string unlisted;
  if (!files.list_files(names.folder, listed, unlisted)) return "";
  for (const std::string& name : listed) {
    if (!is_dated(name, image_stem, ".png") && !is_dated(name, image, ".bak")) {
      continue;
    }
    // Read only when the length agrees, and then a block at a time.
    const std::string path = folder + name;
    std::unique_ptr<platform::FileView> view;
    std::string error;
    if (files.view_file(path, bytes.size, view, error) !=
            platform::ReadOutcome::read ||
        view->size() != bytes.size) {
      continue;
    }
    view.reset();
    Fingerprint held;
    if (fingerprint_file(files, path, held, error) ==
            platform::ReadOutcome::read &&
        held == bytes) {
      return path;
    }
  }
  return "";
}

Kept keep_copy(platform::Files& files, const SkinFiles& names,
               platform::FileView& image, const Fingerprint& read,
               std::string& kept, std::string& error) {
  kept = dated_copy_of(files, names, read);
  if (!kept.empty()) return Kept::already_kept;
  const auto create = [&](const std::string& name, std::string& failure) {
    switch (files.write_view_to_new_file(image, name, failure)) {
      case platform::CreateOutcome::created:
        break;
      case platform::CreateOutcome::name_taken:
        return platform::MoveOutcome::target_exists;
      case platform::CreateOutcome::failed:
        return platform::MoveOutcome::failed;
    }
    // The copy counts once the disk gives back what was meant to be kept.
    Fingerprint written;
    const bool whole = fingerprint_file(files, name, written, failure) ==
                      platform::ReadOutcome::read;
    if (!whole || written != read) {
      if (whole) {
        failure = name + ": 写下的内容与读到的图片不符，图片可能刚被其他程序改动过";
      }
      files.remove_file(name);
      return platform::MoveOutcome::failed;
    }
    return platform::MoveOutcome::moved;
  };
  return place_under_dated_name(files, names.image, ".png", create, kept, error)
             ? Kept::kept
             : Kept::failed;
}

}  // namespace image
