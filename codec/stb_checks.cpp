// Header checks by the published layouts of BMP, TGA, PNM and PSD, and
// what stb's pixels are given after it (for GIF, stb_stream_checks.cpp).
#include "codec/stb_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "codec/stb_stream_checks.h"

namespace image {
namespace {

std::uint32_t le(const unsigned char* at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

void put_le(unsigned char* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

DecodeResult check_bmp(const unsigned char* data, std::size_t size, const char*& format,
                       StbInput& input) {
  if (size < 26) return DecodeResult::incomplete;
  const std::uint32_t offset = le(data + 10, 4);
  const std::uint32_t header = le(data + 14, 4);
  const bool os2 = header == 12;
  if (header == 16 || header == 52 || header == 64) {
    format = "BMP (OS/2 2.x)";
    return DecodeResult::unsupported;
  }
  if (!os2 && header != 40 && header != 56 && header != 108 && header != 124) {
    return DecodeResult::unreadable;
  }
  if (size < 14 + std::size_t{header}) return DecodeResult::incomplete;
  const std::int64_t width =
      os2 ? std::int64_t{le(data + 18, 2)} : std::int64_t{static_cast<std::int32_t>(le(data + 18, 4))};
  std::int64_t height =
      os2 ? std::int64_t{le(data + 20, 2)} : std::int64_t{static_cast<std::int32_t>(le(data + 22, 4))};
  if (height < 0) height = -height;
  const unsigned bits = le(data + (os2 ? 24 : 28), 2);
  const std::uint32_t compression = os2 ? 0 : le(data + 30, 4);
  if (compression == 1 || compression == 2) {
    format = "BMP (RLE)";
    return DecodeResult::unsupported;
  }
  if (compression == 4 || compression == 5) {
    format = compression == 4 ? "BMP (JPEG)" : "BMP (PNG)";
    return DecodeResult::unsupported;
  }
  if (compression == 6 || bits == 2) {
    format = bits == 2 ? "BMP (2-bit)" : "BMP (alpha bit fields)";
    return DecodeResult::unsupported;
  }
  if (width <= 0 || height == 0 || bits == 0 || bits > 32) return DecodeResult::unreadable;
  const unsigned entries = bits <= 8 ? 1u << bits : 0;
  std::uint32_t counted = os2 ? 0 : le(data + 46, 4);
  if (counted == 0) counted = entries;
  if (bits <= 8 && counted > entries) return DecodeResult::unreadable;  // no index reaches them
  // A file whose pixel offset leaves no room for its palette is read as the
  // common readers read it: the pixels follow the palette.
  std::uint64_t pixels_at = offset;
  if (bits <= 8 && offset == 14 + header) pixels_at += 4 * std::uint64_t{counted};
  if (pixels_at < 14 + header) return DecodeResult::unreadable;
  const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
  if (static_cast<std::uint64_t>(height) > (1ull << 40) / stride) return DecodeResult::too_large;
  // The last row's padding may be missing: it holds no pixel.
  const std::uint64_t last_row = (static_cast<std::uint64_t>(width) * bits + 7) / 8;
  if (pixels_at + stride * static_cast<std::uint64_t>(height - 1) + last_row > size) {
    return DecodeResult::incomplete;
  }
  const std::uint64_t pixels_size = stride * static_cast<std::uint64_t>(height);
  const std::size_t present = std::min<std::uint64_t>(pixels_size, size - pixels_at);
  input.opaque = bits == 32 && compression == 0;
  std::vector<unsigned char>& out = input.rewritten;
  if (bits > 8) {
    // stb takes the pixels to follow the header (and a 40-byte header's
    // masks) at once; a gap, as a palette left in a 24-bit file makes, is cut.
    const std::size_t header_end = 14 + header + (header == 40 && compression == 3 ? 12 : 0);
    if (header_end > pixels_at) return DecodeResult::unreadable;
    if (bits == 16) {
      const bool masks = compression == 3 && size >= 14 + 40 + 12;
      for (int c = 0; c < 3; ++c) {
        input.channel_bits[c] =
            masks ? __builtin_popcount(le(data + 54 + 4 * c, 4)) : 5;
      }
      input.channel_bits[3] = masks && header >= 56 && size >= 70 ? __builtin_popcount(le(data + 66, 4)) : 0;
    }
    if (header_end == pixels_at) return DecodeResult::decoded;
    out.assign(data, data + header_end);
    out.insert(out.end(), data + pixels_at, data + pixels_at + present);
    out.resize(header_end + pixels_size, 0);
    put_le(&out[10], static_cast<std::uint32_t>(header_end), 4);
    input.data = out.data();
    input.size = out.size();
    return DecodeResult::decoded;
  }
  // The palette is read as the common readers read it: as many entries as
  // the header counts (all 2^bits when it says 0), from just after the
  // header, and an index past them is the gray of its own value. Rewritten
  // with a 40-byte header and a whole palette, stb reads only bytes set here.
  const unsigned entry_size = os2 ? 3 : 4;
  const std::size_t palette_at = 14 + std::size_t{header};
  out.assign(14 + 40 + 4 * entries + pixels_size, 0);
  out[0] = 'B';
  out[1] = 'M';
  put_le(&out[2], static_cast<std::uint32_t>(out.size()), 4);
  put_le(&out[10], 14 + 40 + 4 * entries, 4);
  put_le(&out[14], 40, 4);
  put_le(&out[18], static_cast<std::uint32_t>(width), 4);
  put_le(&out[22], os2 ? static_cast<std::uint32_t>(height) : le(data + 22, 4), 4);
  put_le(&out[26], 1, 2);
  put_le(&out[28], bits, 2);
  for (unsigned i = 0; i < entries; ++i) {
    unsigned char* entry = &out[54 + 4 * i];
    const std::size_t from = palette_at + std::size_t{i} * entry_size;
    if (i < counted && from + 3 <= size) {
      std::memcpy(entry, data + from, 3);
    } else {
      entry[0] = entry[1] = entry[2] = static_cast<unsigned char>(i);
    }
  }
  std::memcpy(&out[54 + 4 * entries], data + pixels_at, present);
  input.data = out.data();
  input.size = out.size();
  return DecodeResult::decoded;
}

// RLE packets may cross rows; the file holds the image when they cover it.
bool tga_runs_complete(const unsigned char* at, const unsigned char* end, std::uint64_t pixels,
                       unsigned pixel_size) {
  while (pixels > 0) {
    if (at >= end) return false;
    const unsigned head = *at++;
    const unsigned count = (head & 0x7f) + 1;
    const std::size_t bytes = head & 0x80 ? pixel_size : std::size_t{count} * pixel_size;
    if (static_cast<std::size_t>(end - at) < bytes) return false;
    at += bytes;
    pixels -= count < pixels ? count : pixels;
  }
  return true;
}

// An 8-bit colour-mapped TGA rewritten with its map as Pillow reads it:
// the stored entries start at the header's first index (stb takes that
// for a count of bytes to skip), indices below it are black, and an index
// past them is the gray of its own value, as for a BMP. 16-bit entries
// become the 24-bit colours both readers widen them to, so the gray fits.
DecodeResult tga_whole_palette(const unsigned char* data, std::size_t size, std::size_t pixels_at,
                               StbInput& input) {
  const unsigned first = le(data + 3, 2);
  const unsigned stored = le(data + 5, 2);
  const unsigned entry_bits = data[7];
  if (entry_bits != 15 && entry_bits != 16 && entry_bits != 24 && entry_bits != 32) {
    return DecodeResult::decoded;  // stb refuses these itself
  }
  const unsigned entry_size = (entry_bits + 7) / 8;
  const unsigned out_size = entry_bits == 32 ? 4 : 3;
  std::vector<unsigned char>& out = input.rewritten;
  out.assign(18 + 256 * out_size, 0);
  std::memcpy(out.data(), data, 18);
  out[0] = 0;  // the image ID is not needed
  put_le(&out[3], 0, 2);
  put_le(&out[5], 256, 2);
  out[7] = static_cast<unsigned char>(out_size * 8);
  const unsigned char* map = data + 18 + data[0];
  for (unsigned i = 0; i < 256; ++i) {
    unsigned char* entry = &out[18 + i * out_size];
    if (i < first) continue;
    if (i - first >= stored) {
      entry[0] = entry[1] = entry[2] = static_cast<unsigned char>(i);
      if (out_size == 4) entry[3] = 255;
      continue;
    }
    const unsigned char* from = map + (i - first) * entry_size;
    if (entry_size == 2) {
      const unsigned v = le(from, 2);
      entry[0] = static_cast<unsigned char>((v & 31) * 255 / 31);
      entry[1] = static_cast<unsigned char>((v >> 5 & 31) * 255 / 31);
      entry[2] = static_cast<unsigned char>((v >> 10 & 31) * 255 / 31);
    } else {
      std::memcpy(entry, from, out_size);
    }
  }
  out.insert(out.end(), data + pixels_at, data + size);
  input.data = out.data();
  input.size = out.size();
  return DecodeResult::decoded;
}

DecodeResult check_tga(const unsigned char* data, std::size_t size, const char*& format,
                       StbInput& input) {
  if (size < 18) return DecodeResult::unreadable;
  const unsigned type = data[2];
  const bool colour_map = data[1] == 1;
  const bool raw = type == 1 || type == 2 || type == 3;
  const bool runs = type == 9 || type == 10 || type == 11;
  if (!(raw || runs) || data[1] > 1) return DecodeResult::unreadable;
  format = "TGA";
  const std::uint64_t width = le(data + 12, 2);
  const std::uint64_t height = le(data + 14, 2);
  const unsigned pixel_size = (data[16] + 7u) / 8;
  const std::uint64_t map_size =
      colour_map ? std::uint64_t{le(data + 5, 2)} * ((data[7] + 7u) / 8) : 0;
  const std::uint64_t start = 18 + std::uint64_t{data[0]} + map_size;
  if (width == 0 || height == 0 || pixel_size == 0) return DecodeResult::unreadable;
  if (start > size) return DecodeResult::incomplete;
  const bool whole = raw ? start + width * height * pixel_size <= size
                         : tga_runs_complete(data + start, data + size, width * height, pixel_size);
  if (!whole) return DecodeResult::incomplete;
  input.mirror = (data[17] & 0x10) != 0;
  if (colour_map && (type == 1 || type == 9) && data[16] == 8) {
    return tga_whole_palette(data, size, start, input);
  }
  return DecodeResult::decoded;
}

// The next number of a PNM header, past blanks and # comments; 0 when none.
std::uint64_t pnm_number(const unsigned char* data, std::size_t size, std::size_t& at) {
  while (at < size) {
    if (data[at] == '#') {
      while (at < size && data[at] != '\n' && data[at] != '\r') ++at;
    } else if (data[at] == ' ' || (data[at] >= '\t' && data[at] <= '\r')) {
      ++at;
    } else {
      break;
    }
  }
  std::uint64_t value = 0;
  while (at < size && data[at] >= '0' && data[at] <= '9' && value < (1ull << 40)) {
    value = value * 10 + (data[at++] - '0');
  }
  return value;
}

DecodeResult check_pnm(const unsigned char* data, std::size_t size, const char*& format,
                       StbInput& input) {
  std::size_t at = 2;
  const std::uint64_t width = pnm_number(data, size, at);
  const std::uint64_t height = pnm_number(data, size, at);
  const std::uint64_t most = pnm_number(data, size, at);
  if (at >= size) return DecodeResult::incomplete;
  if (width == 0 || height == 0 || most == 0) return DecodeResult::unreadable;
  if (most > 255) {
    format = data[1] == '5' ? "PGM (16-bit)" : "PPM (16-bit)";
    return DecodeResult::unsupported;
  }
  const std::uint64_t channels = data[1] == '5' ? 1 : 3;
  if (width > (1ull << 30) || height > (1ull << 30)) return DecodeResult::too_large;
  if (at + 1 + width * height * channels > size) return DecodeResult::incomplete;
  if (most != 255) input.pnm_most = static_cast<unsigned>(most);
  return DecodeResult::decoded;
}

std::uint32_t be(const unsigned char* at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | at[i];
  return value;
}

void put_be(unsigned char* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * (bytes - 1 - i)));
}

// The merged image stb reads sits after three sections of stated length:
// its first four channels, raw or as runs whose lengths are listed first.
// With four channels or more, stb is given a copy that says three (see
// StbInput::psd_alpha): as Pillow reads them, the fourth is alpha when
// there are exactly four, and none is read past it.
DecodeResult check_psd(const unsigned char* data, std::size_t size, const char*& format,
                       StbInput& input) {
  if (size < 26) return DecodeResult::incomplete;
  if (be(data + 4, 2) == 2) {
    format = "PSB";
    return DecodeResult::unsupported;
  }
  const std::uint64_t channels = be(data + 12, 2);
  const std::uint64_t height = be(data + 14, 4);
  const std::uint64_t width = be(data + 18, 4);
  const std::uint64_t depth = be(data + 22, 2);
  if (channels == 0 || height == 0 || width == 0 || (depth != 8 && depth != 16)) {
    return DecodeResult::decoded;  // stb refuses these itself
  }
  if (height > (1u << 24) || width > (1u << 24)) return DecodeResult::too_large;
  std::uint64_t at = 26;
  for (int section = 0; section < 3; ++section) {
    if (at + 4 > size) return DecodeResult::incomplete;
    at += 4 + std::uint64_t{be(data + at, 4)};
  }
  if (at + 2 > size) return DecodeResult::incomplete;
  const unsigned compression = be(data + at, 2);
  at += 2;
  const std::uint64_t read = channels < 4 ? channels : 4;
  const std::uint64_t plane = width * height * (depth / 8);
  std::uint64_t planes_at = at;
  std::uint64_t alpha_at = at + 3 * plane;
  if (compression == 0) {
    if (at + plane * read > size) return DecodeResult::incomplete;
  } else if (compression == 1) {
    planes_at = at + height * channels * 2;
    if (planes_at > size) return DecodeResult::incomplete;
    std::uint64_t runs = 0;
    for (std::uint64_t row = 0; row < height * read; ++row) {
      if (row == height * 3) alpha_at = planes_at + runs;
      runs += be(data + at + row * 2, 2);
    }
    if (planes_at + runs > size) return DecodeResult::incomplete;
  } else {
    return DecodeResult::decoded;  // stb refuses it itself
  }
  // stb refuses any other colour mode, and more than 16 channels.
  if (channels < 4 || channels > 16 || be(data + 24, 2) != 3) return DecodeResult::decoded;
  std::vector<unsigned char>& out = input.rewritten;
  out.assign(data, data + 26);
  put_be(&out[12], 3, 2);
  out.resize(26 + 3 * 4 + 2, 0);  // the three sections, empty
  put_be(&out[38], compression, 2);
  if (compression == 1) out.insert(out.end(), data + at, data + at + height * 3 * 2);
  out.insert(out.end(), data + planes_at, data + size);
  input.data = out.data();
  input.size = out.size();
  if (channels == 4) {
    input.psd_alpha = data + alpha_at;
    input.psd_alpha_size = static_cast<std::size_t>(size - alpha_at);
    input.psd_alpha_runs = compression == 1;
    input.psd_sample_bytes = static_cast<int>(depth / 8);
  }
  return DecodeResult::decoded;
}

// PackBits, as stb reads a PSD channel: `count` bytes to every fourth of `to`.
DecodeResult unpack_bits(const unsigned char* data, std::size_t size, unsigned char* to,
                         std::size_t count) {
  std::size_t at = 0;
  for (std::size_t done = 0; done < count;) {
    if (at >= size) return DecodeResult::incomplete;
    const unsigned head = data[at++];
    if (head == 128) continue;
    const std::size_t length = head < 128 ? head + 1 : 257 - head;
    if (length > count - done) return DecodeResult::unreadable;
    const std::size_t bytes = head < 128 ? length : 1;
    if (size - at < bytes) return DecodeResult::incomplete;
    for (std::size_t i = 0; i < length; ++i) to[(done + i) * 4] = data[at + (head < 128 ? i : 0)];
    at += bytes;
    done += length;
  }
  return DecodeResult::decoded;
}

// Python's round(v / most * 255), halves to even, as Pillow widens.
unsigned char widened(unsigned v, unsigned most) {
  const double exact = static_cast<double>(v) / most * 255.0;
  double whole = std::floor(exact);
  const double rest = exact - whole;
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  return static_cast<unsigned char>(std::min(whole, 255.0));
}

}  // namespace

DecodeResult check_for_stb(const unsigned char* data, std::size_t size, const char*& format,
                           StbInput& input) {
  input.data = data;
  input.size = size;
  if (std::strcmp(format, "BMP") == 0) return check_bmp(data, size, format, input);
  if (std::strcmp(format, "PGM") == 0 || std::strcmp(format, "PPM") == 0) {
    return check_pnm(data, size, format, input);
  }
  if (std::strcmp(format, "PSD") == 0) return check_psd(data, size, format, input);
  if (std::strcmp(format, "GIF") == 0) return check_gif(data, size, input);
  if (std::strcmp(format, "HDR") == 0) return check_hdr(data, size);
  if (format[0] == '\0') return check_tga(data, size, format, input);
  return DecodeResult::decoded;
}

DecodeResult finish_after_stb(const StbInput& input, unsigned char* pixels, int width,
                              int height) {
  const std::size_t count = static_cast<std::size_t>(width) * height;
  if (input.pnm_most != 0) {
    unsigned char table[256];
    for (unsigned v = 0; v < 256; ++v) table[v] = widened(v, input.pnm_most);
    for (unsigned char* p = pixels; p < pixels + count * 4; p += 4) {
      p[0] = table[p[0]];
      p[1] = table[p[1]];
      p[2] = table[p[2]];
    }
  }
  if (input.gif.read) finish_gif(input.gif, pixels, width, height);
  if (input.psd_alpha == nullptr) return DecodeResult::decoded;
  if (input.psd_alpha_runs) {
    return unpack_bits(input.psd_alpha, input.psd_alpha_size, pixels + 3, count);
  }
  // A 16-bit sample gives its high byte, as stb reads the colour planes.
  for (std::size_t i = 0; i < count; ++i) {
    pixels[i * 4 + 3] = input.psd_alpha[i * input.psd_sample_bytes];
  }
  return DecodeResult::decoded;
}

}  // namespace image
