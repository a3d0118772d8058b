// HDR and GIF walked as stb reads them, by Radiance's and GIF89a's
// published layouts, so that stb never reads past the end.
#include "codec/stb_stream_checks.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codec/decoders.h"

namespace image {
namespace {

// stb's header line: up to a newline, cut at 1023 characters, and read as
// a C string. False when the file ends first: the pixels come after it.
bool hdr_line(const unsigned char* data, std::size_t size, std::size_t& at, std::string& line) {
  const void* end = std::memchr(data + at, '\n', size - at);
  if (end == nullptr) return false;
  const std::size_t length = static_cast<const unsigned char*>(end) - (data + at);
  line.assign(reinterpret_cast<const char*>(data + at), length < 1023 ? length : 1023);
  line.resize(std::strlen(line.c_str()));
  at += length + 1;
  return true;
}

// One run-length scanline of `width` pixels from `at`: four channels, each
// a chain of runs (a count past 128 and one byte) and dumps (a count and
// that many bytes) filling the row exactly.
DecodeResult hdr_runs(const unsigned char* data, std::size_t size, std::size_t& at,
                      std::uint64_t width) {
  for (int channel = 0; channel < 4; ++channel) {
    std::uint64_t filled = 0;
    while (filled < width) {
      if (at >= size) return DecodeResult::incomplete;
      unsigned count = data[at++];
      const bool run = count > 128;
      if (run) count -= 128;
      if (count > width - filled) return DecodeResult::unreadable;
      const std::size_t bytes = run ? 1 : count;
      if (size - at < bytes) return DecodeResult::incomplete;
      at += bytes;
      filled += count;
    }
  }
  return DecodeResult::decoded;
}

// GIF data sub-blocks from `at` up to their empty one.
bool gif_blocks(const unsigned char* data, std::size_t size, std::size_t& at) {
  while (at < size) {
    const std::size_t length = data[at++];
    if (length == 0) return true;
    if (size - at < length) return false;
    at += length;
  }
  return false;
}

}  // namespace

DecodeResult check_hdr(const unsigned char* data, std::size_t size) {
  std::size_t at = 0;
  std::string line;
  if (!hdr_line(data, size, at, line)) return DecodeResult::incomplete;
  if (line != "#?RADIANCE" && line != "#?RGBE") return DecodeResult::unreadable;
  bool rgbe = false;
  do {
    if (!hdr_line(data, size, at, line)) return DecodeResult::incomplete;
    rgbe = rgbe || line == "FORMAT=32-bit_rle_rgbe";
  } while (!line.empty());
  if (!rgbe) {
    return DecodeResult::unreadable;
  }
  if (!hdr_line(data, size, at, line)) return DecodeResult::incomplete;
  // "-Y height +X width", read as stb reads it.
  if (line.compare(0, 3, "-Y ") != 0) return DecodeResult::unreadable;
  char* token = &line[3];
  const long height = std::strtol(token, &token, 10);
  while (*token == ' ') ++token;
  if (std::strncmp(token, "+X ", 3) != 0) return DecodeResult::unreadable;
  const long width = std::strtol(token + 3, nullptr, 10);
  if (width <= 0 || height <= 0) return DecodeResult::unreadable;
  if (!size_allowed(static_cast<unsigned long>(width), static_cast<unsigned long>(height))) {
    return DecodeResult::too_large;
  }
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t flat = 4 * w * static_cast<std::uint64_t>(height);
  if (width < 8 || width >= 32768) return size - at >= flat ? DecodeResult::decoded
                                                             : DecodeResult::incomplete;
  for (long row = 0; row < height; ++row) {
    if (size - at < 4) return DecodeResult::incomplete;
    const unsigned char* head = data + at;
    // A scanline that does not start as a run-length one makes stb read
    // the whole image again from its first pixel, four bytes a pixel.
    if (head[0] != 2 || head[1] != 2 || (head[2] & 0x80) != 0) {
      return size - at >= flat ? DecodeResult::decoded : DecodeResult::incomplete;
    }
    if ((std::uint64_t{head[2]} << 8 | head[3]) != w) return DecodeResult::unreadable;
    at += 4;
    const DecodeResult runs = hdr_runs(data, size, at, w);
    if (runs != DecodeResult::decoded) return runs;
  }
  return DecodeResult::decoded;
}

DecodeResult check_gif(const unsigned char* data, std::size_t size, StbInput& input) {
  if (size < 13) return DecodeResult::incomplete;
  const unsigned screen_flags = data[10];
  const unsigned char* global = data + 13;
  const unsigned global_entries = screen_flags & 0x80 ? 2u << (screen_flags & 7) : 0;
  std::size_t at = 13 + 3 * std::size_t{global_entries};
  int transparent = -1;  // the last graphic control's, as stb keeps it
  for (;;) {
    if (at >= size) return DecodeResult::incomplete;
    const unsigned tag = data[at++];
    if (tag == 0x21) {
      if (at >= size) return DecodeResult::incomplete;
      const unsigned label = data[at++];
      if (label == 0xF9) {
        if (at >= size) return DecodeResult::incomplete;
        const std::size_t length = data[at++];
        if (size - at < length) return DecodeResult::incomplete;
        // stb reads a graphic control of another length no further.
        if (length != 4) {
          at += length;
          continue;
        }
        transparent = data[at] & 1 ? data[at + 3] : -1;
        at += 4;
      }
      if (!gif_blocks(data, size, at)) return DecodeResult::incomplete;
      continue;
    }
    // stb reads only the first image, and refuses a file without one.
    if (tag != 0x2C) return DecodeResult::unreadable;
    if (size - at < 9) return DecodeResult::incomplete;
    const unsigned char* descriptor = data + at;
    at += 9;
    const unsigned local_flags = descriptor[8];
    const unsigned char* palette = global;
    unsigned entries = global_entries;
    if (local_flags & 0x80) {
      palette = data + at;
      entries = 2u << (local_flags & 7);
      at += 3 * std::size_t{entries};
    }
    if (at >= size) return DecodeResult::incomplete;
    ++at;  // the LZW code size
    if (!gif_blocks(data, size, at)) return DecodeResult::incomplete;
    GifFirstFrame& gif = input.gif;
    gif.read = entries > 0;
    gif.x = descriptor[0] | descriptor[1] << 8;
    gif.y = descriptor[2] | descriptor[3] << 8;
    gif.width = descriptor[4] | descriptor[5] << 8;
    gif.height = descriptor[6] | descriptor[7] << 8;
    gif.transparent = transparent >= 0;
    const auto colour = [&](unsigned index, unsigned char* rgb) {
      if (index < entries) std::memcpy(rgb, palette + 3 * index, 3);
    };
    if (gif.transparent) {
      colour(static_cast<unsigned>(transparent), gif.clear);
      std::memcpy(gif.around, gif.clear, 3);
    } else {
      colour(0, gif.around);
      gif.around[3] = 255;
    }
    return DecodeResult::decoded;
  }
}

void finish_gif(const GifFirstFrame& gif, unsigned char* pixels, int width, int height) {
  const bool covers = gif.x == 0 && gif.y == 0 && gif.width == width && gif.height == height;
  if (!gif.read || (covers && !gif.transparent)) return;
  std::uint32_t around = 0;
  std::uint32_t clear = 0;  // alpha 0: stb leaves a transparent pixel all zeros
  std::memcpy(&around, gif.around, 4);
  std::memcpy(&clear, gif.clear, 3);
  const auto fill = [around](std::uint32_t* from, std::uint32_t* to) {
    while (from < to) *from++ = around;
  };
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(pixels) + static_cast<std::size_t>(y) * width;
    if (y < gif.y || y - gif.y >= gif.height) {
      fill(row, row + width);
      continue;
    }
    std::uint32_t* left = row + gif.x;
    std::uint32_t* right = left + gif.width;
    fill(row, left);
    fill(right, row + width);
    // A select the compiler can do on several pixels at once.
    if (gif.transparent) {
      for (std::uint32_t* p = left; p < right; ++p) *p = *p == 0 ? clear : *p;
    }
  }
}

}  // namespace image
