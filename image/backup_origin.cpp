// Two questions are answered here, apart. Whether the image may be replaced
// without a copy kept first is answered by proof alone: the bytes of the
// backup, or a mark that names the backup and binds every other byte of the
// file it sits in, so no editor that carries the chunk over, nor a chunk
// added anywhere (an animation's), passes. Which file is the original is
// answered loosely: a picture whose colours are the backup's, within what
// two decoders of one lossy file differ by, keeps the backup as its
// original, so a restore still brings back the first picture. The image is
// kept first in that case, so a wrong "made from" costs a file, never a
// picture.
#include "image/backup_origin.h"

#include <libdeflate.h>

#include <algorithm>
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

void add_bytes(Fingerprint& fingerprint, const unsigned char* data,
               std::size_t size) {
  fingerprint.size += size;
  fingerprint.crc = libdeflate_crc32(fingerprint.crc, data, size);
  fingerprint.adler = libdeflate_adler32(fingerprint.adler, data, size);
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
        add_bytes(fingerprint, data, size);
      },
      error);
  if (outcome == platform::ReadOutcome::read) out = fingerprint;
  return outcome;
}

Fingerprint fingerprint_of(const unsigned char* data, std::size_t size) {
  Fingerprint fingerprint;
  add_bytes(fingerprint, data, size);
  return fingerprint;
}

Fingerprint fingerprint_of(platform::FileView& view) {
  constexpr std::size_t kBlock = std::size_t{8} << 20;
  const bool long_file = view.size() > 8 * kBlock;
  Fingerprint fingerprint;
  for (std::size_t at = 0; at < view.size(); at += kBlock) {
    const std::size_t size = std::min(kBlock, view.size() - at);
    add_bytes(fingerprint, view.data() + at, size);
    if (long_file) view.let_go_of_range(at, size);
  }
  return fingerprint;
}

Fingerprint fingerprint_of(const std::vector<platform::ByteSpan>& pieces) {
  Fingerprint fingerprint;
  for (const platform::ByteSpan& piece : pieces) {
    add_bytes(fingerprint, piece.data, piece.size);
  }
  return fingerprint;
}

std::vector<unsigned char> backup_mark(const Fingerprint& backup,
                                       const Fingerprint& rest) {
  return png_text_chunk(kMarkKeyword,
                        mark_text(backup) + " " + mark_text(rest));
}

Mark read_mark(const unsigned char* png, std::size_t size,
               const Fingerprint& backup) {
  PngText mark;
  if (!find_png_text(png, size, kMarkKeyword, mark)) return Mark::none;
  const std::string named = mark_text(backup);
  // An earlier build wrote the backup's fingerprint alone.
  if (mark.text.compare(0, named.size(), named) != 0 ||
      (mark.text.size() != named.size() && mark.text[named.size()] != ' ')) {
    return Mark::names_another;
  }
  Fingerprint rest = fingerprint_of(png, mark.at);
  add_bytes(rest, png + mark.at + mark.size, size - mark.at - mark.size);
  return mark.text == named + " " + mark_text(rest) ? Mark::this_output
                                                     : Mark::names_this_backup;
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
