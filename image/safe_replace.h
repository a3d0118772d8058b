// Putting new bytes in a file's place so that the file is, at every moment,
// either all old or all new.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "image/backup_origin.h"
#include "image/skin_files.h"
#include "platform/console.h"
#include "platform/files.h"

namespace image {

// Makes a new file at `name`, as Files::create_file or copy_to_new_file do.
using CreateAt = std::function<platform::CreateOutcome(const std::string& name,
                                                       std::string& error)>;

// Makes a new file with `create` under the first of `temporaries` (names
// beside a file, see skin_files.h) where nothing stands, and stores that
// name in `temporary`. A name where something turns out to stand only when
// the file is created (under Wine a Unix link that leads nowhere) is passed
// over, and nothing standing at any name is followed, replaced or removed.
// On failure no file is left and `error` names the file and the cause.
bool write_temporary(platform::Files& files,
                     const std::vector<std::string>& temporaries,
                     const CreateAt& create, std::string& temporary,
                     std::string& error);

// Writes `pieces`, one after the other, to the first free one of `temporaries` (names beside
// `path`, see skin_files.h), flushes them and moves the file over `path` in
// one step. On failure `path` is as it was, no temporary file is left and
// `error` names the file and the cause.
bool replace_contents(platform::Files& files, const std::string& path,
                      const std::vector<std::string>& temporaries,
                      const std::vector<platform::ByteSpan>& pieces,
                      std::string& error);

// Puts `pieces` in the skin image's place as replace_contents does. On
// failure says so on the console, `failure` followed by the image's path and
// then the cause, and returns false; the image is then as it was.
bool replace_image(platform::Files& files, platform::Console& console,
                   const SkinFiles& names,
                   const std::vector<platform::ByteSpan>& pieces,
                   const std::string& failure);

// True when the file at `path` still holds the bytes `expected` names.
// False when another program wrote, replaced or removed it since this run
// read or wrote it, `unread` then empty; or when it cannot be read again
// now, `unread` saying why. Asked right before the file is replaced; the
// time between the answer and the replace is the only window left.
bool still_as_read(platform::Files& files, const std::string& path,
                   const Fingerprint& expected, std::string& unread);

// Says on the console why the image is not replaced after still_as_read
// said false: its picture stays as it is now, nothing written.
void report_changed(platform::Console& console, const std::string& path,
                    const std::string& unread);

}  // namespace image
