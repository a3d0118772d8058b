// tEXt chunks are written whole and read only when their CRC holds, so a
// damaged chunk never passes for a text the writer left.
#include "codec/png_text.h"

#include <libdeflate.h>

#include <cstdint>
#include <cstring>

namespace image {
namespace {

std::uint32_t read32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 |
         static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void put32(unsigned char* out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    *out++ = static_cast<unsigned char>(v >> shift);
  }
}

const unsigned char kSignature[] = {137, 80, 78, 71, 13, 10, 26, 10};

}  // namespace

std::vector<unsigned char> png_text_chunk(const std::string& keyword,
                                          const std::string& text) {
  const std::size_t length = keyword.size() + 1 + text.size();
  std::vector<unsigned char> chunk(12 + length);
  unsigned char* o = chunk.data();
  put32(o, static_cast<std::uint32_t>(length));
  std::memcpy(o + 4, "tEXt", 4);
  std::memcpy(o + 8, keyword.data(), keyword.size());
  o[8 + keyword.size()] = 0;
  std::memcpy(o + 9 + keyword.size(), text.data(), text.size());
  put32(o + 8 + length, libdeflate_crc32(0, o + 4, 4 + length));
  return chunk;
}

bool find_png_text(const unsigned char* png, std::size_t size,
                   const std::string& keyword, std::string& text) {
  if (size < 8 || std::memcmp(png, kSignature, 8) != 0) return false;
  std::size_t at = 8;
  while (size - at >= 12) {
    const std::uint32_t length = read32(png + at);
    const unsigned char* type = png + at + 4;
    if (length > size - at - 12) return false;
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) {
      return false;
    }
    const unsigned char* data = type + 4;
    if (std::memcmp(type, "tEXt", 4) == 0 && length > keyword.size() &&
        std::memcmp(data, keyword.data(), keyword.size()) == 0 &&
        data[keyword.size()] == 0 &&
        libdeflate_crc32(0, type, length + 4) == read32(data + length)) {
      text.assign(reinterpret_cast<const char*>(data) + keyword.size() + 1,
                  length - keyword.size() - 1);
      return true;
    }
    at += 12 + static_cast<std::size_t>(length);
  }
  return false;
}

}  // namespace image
