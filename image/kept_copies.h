// Pictures kept beside the skin image under dated names: the image before a
// run replaces it with something that cannot make it again, and a backup
// that is not the original of the picture now in place. A picture is kept
// once, however often it comes back.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "image/backup_origin.h"
#include "image/skin_files.h"
#include "platform/files.h"

namespace image {

// Puts something at `path`'s dated name (see dated_name), or, when that is
// taken, at the same name with a count -2 to -9 (runs within one second).
// `place` tries one name and says `target_exists` when it is taken. Stores
// the name used in `kept`. On failure nothing was placed and `error` says
// why, also when every name of this second is taken.
using PlaceAt = std::function<platform::MoveOutcome(const std::string& name,
                                                    std::string& error)>;
bool place_under_dated_name(platform::Files& files, const std::string& path,
                            const std::string& extension, const PlaceAt& place,
                            std::string& kept, std::string& error);

// The dated name beside the image (main.<date-time>.png, or the backup's
// main.png.<date-time>.bak, with or without a count) of a plain file that
// holds the bytes `bytes` names; empty when there is none, or when the
// folder cannot be listed.
std::string dated_copy_of(platform::Files& files, const SkinFiles& names,
                          const Fingerprint& bytes);

enum class Kept { kept, already_kept, failed };

// Writes the bytes of `image` to a new file under the image's dated name,
// flushed, and reads it back before it counts: it must hold the bytes
// `read` names (what `image` held when it was read; a mapped file's bytes
// may have changed since). Writes nothing when a dated name beside the
// image already holds them (`already_kept`). `kept` names the file that
// holds them. On failure nothing new is left and `error` says why.
Kept keep_copy(platform::Files& files, const SkinFiles& names,
               platform::FileView& image, const Fingerprint& read,
               std::string& kept, std::string& error);

}  // namespace image
