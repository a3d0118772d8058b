// PNG chunk framing, shared by the writer and the text chunk.
#include "codec/png_chunk.h"

#include <libdeflate.h>

namespace image {

const unsigned char kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};

// Assembles the four bytes most significant first: bytes 0, 0, 1, 2 give 258.
std::uint32_t read_be32(const unsigned char* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 |
         static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | bytes[3];
}

void put_be32(unsigned char* out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    *out++ = static_cast<unsigned char>(value >> shift);
  }
}

void append_png_chunk(std::vector<unsigned char>& out, const char* type,
                      const unsigned char* data, std::size_t size) {
  // The chunk takes 12 bytes beyond its data: 4 of length, 4 of type, then the data, then 4 of
  // CRC; an empty IEND adds just 12.
  const std::size_t at = out.size();
  out.resize(at + 12 + size);
  unsigned char* chunk = out.data() + at;
  put_be32(chunk, static_cast<std::uint32_t>(size));
  for (int i = 0; i < 4; ++i) chunk[4 + i] = static_cast<unsigned char>(type[i]);
  // With size 0 this loop never reads data, so IEND can pass a null pointer.
  for (std::size_t i = 0; i < size; ++i) chunk[8 + i] = data[i];
  // The CRC covers type and data but not the length, hence chunk + 4 over 4 + size bytes.
  put_be32(chunk + 8 + size, libdeflate_crc32(0, chunk + 4, 4 + size));
}

}  // namespace image
