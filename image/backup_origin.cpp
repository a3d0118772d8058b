// The mark decides for every file this tool writes now. A file without one
// is judged by its colours, loosely enough that a picture an earlier build
// made from a JPEG backup, whose decoder read it a few levels differently,
// still counts as made from it; a wrong "made from" would let a later
// restore overwrite the user's own picture, while a wrong "not made from"
// only keeps one file more, so the comparison leans that way.
#include "image/backup_origin.h"

#include <libdeflate.h>

#include <cstdio>
#include <cstdlib>

#include "codec/png_text.h"

namespace image {
namespace {

const char kMarkKeyword[] = "skinalpha backup";

std::string mark_text(const Fingerprint& fingerprint) {
  char text[64];
  std::snprintf(text, sizeof text, "%llu %08x %08x",
                static_cast<unsigned long long>(fingerprint.size),
                static_cast<unsigned>(fingerprint.crc),
                static_cast<unsigned>(fingerprint.adler));
  return text;
}

// Mean colour difference per channel, in levels, that a second decoder of a
// lossy file stays within; and the share of channels that may differ by
// more than a few levels (edges, where chroma upsampling differs).
constexpr double kMeanLevels = 1.0;
constexpr int kFarLevels = 4;
constexpr double kFarShare = 0.01;
constexpr int kAlphaLevels = 4;

}  // namespace

platform::ReadOutcome fingerprint_file(platform::Files& files,
                                       const std::string& path,
                                       Fingerprint& out, std::string& error) {
  Fingerprint fingerprint;
  const platform::ReadOutcome outcome = files.read_chunks(
      path,
      [&fingerprint](const unsigned char* data, std::size_t size) {
        fingerprint.size += size;
        fingerprint.crc = libdeflate_crc32(fingerprint.crc, data, size);
        fingerprint.adler = libdeflate_adler32(fingerprint.adler, data, size);
      },
      error);
  if (outcome == platform::ReadOutcome::read) out = fingerprint;
  return outcome;
}

bool holds_bytes_of(platform::Files& files, const std::string& path,
                    std::size_t size, const Fingerprint& fingerprint) {
  if (size != fingerprint.size) return false;
  Fingerprint read;
  std::string unread;
  return fingerprint_file(files, path, read, unread) ==
             platform::ReadOutcome::read &&
         read == fingerprint;
}

std::vector<unsigned char> backup_mark(const Fingerprint& backup) {
  return png_text_chunk(kMarkKeyword, mark_text(backup));
}

Mark read_mark(const unsigned char* png, std::size_t size,
               const Fingerprint& backup) {
  std::string text;
  if (!find_png_text(png, size, kMarkKeyword, text)) return Mark::none;
  return text == mark_text(backup) ? Mark::names_this_backup
                                   : Mark::names_another;
}

bool same_picture(const DecodedImage& image, const DecodedImage& backup) {
  if (image.width != backup.width || image.height != backup.height ||
      !image.pixels || !backup.pixels) {
    return false;
  }
  const unsigned char* a = image.pixels.get();
  const unsigned char* b = backup.pixels.get();
  const std::size_t count = image.pixel_count();
  const unsigned char first_alpha = a[3];
  bool one_alpha = true;
  bool backup_alpha = true;
  unsigned long long difference = 0;
  std::size_t far = 0;
  for (std::size_t i = 0; i < count; ++i, a += 4, b += 4) {
    for (int c = 0; c < 3; ++c) {
      const int d = std::abs(a[c] - b[c]);
      difference += static_cast<unsigned>(d);
      far += d > kFarLevels;
    }
    one_alpha = one_alpha && a[3] == first_alpha;
    backup_alpha = backup_alpha && std::abs(a[3] - b[3]) <= kAlphaLevels;
  }
  const double channels = 3.0 * static_cast<double>(count);
  return (one_alpha || backup_alpha) &&
         static_cast<double>(difference) <= kMeanLevels * channels &&
         static_cast<double>(far) <= kFarShare * channels;
}

std::string dated_name(const std::string& path, const std::string& extension,
                       const platform::LocalTime& time) {
  char stamp[48];
  std::snprintf(stamp, sizeof stamp, ".%04u%02u%02u-%02u%02u%02u",
                time.year, time.month, time.day, time.hour, time.minute,
                time.second);
  const bool has_extension =
      path.size() > extension.size() &&
      path.compare(path.size() - extension.size(), extension.size(),
                   extension) == 0;
  const std::string stem =
      has_extension ? path.substr(0, path.size() - extension.size()) : path;
  return stem + stamp + extension;
}

}  // namespace image
