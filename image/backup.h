// The copy of the skin image kept beside it before the tool first changes
// it: the user's way back to the original, so only a whole image counts,
// and no file that may hold the original is ever called broken for a reason
// that is not true, nor removed.
#pragma once

#include <string>

#include "codec/image_codec.h"
#include "image/backup_origin.h"
#include "image/skin_files.h"
#include "platform/console.h"
#include "platform/files.h"

namespace image {

enum class BackupState {
  present,     // a regular file, read whole; whether it decodes is not known
  usable,      // a regular file that decodes
  missing,     // nothing there: make one
  empty,       // an empty file (a copy cut short at its start): make one
  kept_elsewhere,  // a file a dated copy beside it holds byte for byte: a
                   // new one may take its place
  not_a_file,  // a folder, a link, a pipe or a device: never touched
  unreadable,  // a file that could not be read: `read` says why
  undecoded,   // read whole, but not decoded: `decoded` says why
};

struct BackupCheck {
  BackupState state = BackupState::missing;
  platform::ReadOutcome read = platform::ReadOutcome::read;
  DecodeResult decoded = DecodeResult::decoded;
  std::string error;        // the cause, for an unreadable backup
  Fingerprint fingerprint;  // of the bytes read, once present
};

// Looks at what stands at the backup path and reads it through once, without
// holding it in memory: `present` with its fingerprint for a non-empty
// regular file that reads whole.
BackupCheck look_at_backup(platform::Files& files, const SkinFiles& names);

// Decodes a `present` backup into `out`: `usable` when it decodes, else
// `undecoded` or `unreadable` with the reason.
void decode_backup(platform::Files& files, const SkinFiles& names,
                   BackupCheck& check, DecodedImage& out);

// True when `state` means a backup must be written before any change.
bool needs_backup(BackupState state);

// True when the image cannot be changed, nor restored, beside this backup.
bool blocks_the_run(BackupState state);

// Says on the console why the run stops at this backup, and what the user
// can do; `restoring` for the restore's wording. Never advises removing it.
void report_backup(platform::Console& console, const BackupCheck& check,
                   const SkinFiles& names, bool restoring);

// Gives the file at `path` a dated name beside it (see
// place_under_dated_name), never replacing anything; stores that name in
// `kept`. On failure `path` is as it was and `error` says why.
bool keep_aside(platform::Files& files, const std::string& path,
                const std::string& extension, std::string& kept,
                std::string& error);

// Writes the image's bytes as they are held in `image`, which decoded, to
// the backup path: under a temporary name first, flushed, read back and
// checked against `read` (the fingerprint those bytes had when they were
// decoded), then given the backup name in one step, so no moment leaves a
// partial or foreign file there. Nothing is ever replaced but an empty file
// or one a dated copy holds. Stores the backup's fingerprint. Returns false,
// after saying so on the console, when no backup could be made; the image
// must then not be changed.
bool write_backup(platform::Files& files, platform::Console& console,
                  const SkinFiles& names, BackupState state,
                  platform::FileView& image, const Fingerprint& read,
                  Fingerprint& fingerprint);

}  // namespace image
