// tEXt chunks are written whole and read only when their CRC holds, so a
// damaged chunk never passes for a text the writer left.
#include "codec/png_text.h"

#include "codec/png_chunk.h"

#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <utility>

namespace image {

std::vector<unsigned char> png_text_chunk(const std::string& keyword,
                                          const std::string& text) {
  std::vector<unsigned char> data(keyword.begin(), keyword.end());
  data.push_back(0);
  data.insert(data.end(), text.begin(), text.end());
  std::vector<unsigned char> chunk;
  append_png_chunk(chunk, "tEXt", data.data(), data.size());
  return chunk;
}

bool find_png_text(const unsigned char* png, std::size_t size,
                   const std::string& keyword, PngText& found) {
  // Chunks start just after the 8-byte signature.
  if (size < 8 || std::memcmp(png, kPngSignature, 8) != 0) return false;
  std::size_t at = 8;
  // Each chunk needs 12 bytes of frame, so fewer left ends the search.
  while (size - at >= 12) {
    const std::uint32_t length = read_be32(png + at);
    const unsigned char* type = png + at + 4;
    // The check is written as a subtraction so a huge length cannot overflow a sum; a chunk
    // running past the buffer stops the search.
    if (length > size - at - 12) return false;
    if (std::memcmp(type, "IEND", 4) == 0) return false;
    const unsigned char* data = type + 4;
    // length > keyword.size() keeps the NUL byte inside the chunk, and requiring that NUL stops a
    // longer keyword sharing the prefix from matching; a chunk failing any test is skipped, not
    // fatal.
    if (std::memcmp(type, "tEXt", 4) == 0 && length > keyword.size() &&
        std::memcmp(data, keyword.data(), keyword.size()) == 0 &&
        data[keyword.size()] == 0 &&
        libdeflate_crc32(0, type, length + 4) == read_be32(data + length)) {
      // The text runs from after the NUL to the chunk's end: a 3-letter keyword in a 10-byte chunk
      // leaves 6 bytes.
      found.text.assign(reinterpret_cast<const char*>(data) + keyword.size() + 1,
                        length - keyword.size() - 1);
      found.at = at;
      // The offset and the whole size let a caller cut or replace the chunk.
      found.size = 12 + static_cast<std::size_t>(length);
      return true;
    }
    at += 12 + static_cast<std::size_t>(length);
  }
  return false;
}

bool find_png_text(const unsigned char* png, std::size_t size,
                   const std::string& keyword, std::string& text) {
  PngText found;
  if (!find_png_text(png, size, keyword, found)) return false;
  text = std::move(found.text);
  return true;
}

}  // namespace image
