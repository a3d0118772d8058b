// The frame of a PNG file and of each chunk in it: the signature, then
// chunks of a big-endian length, a four-letter type, the data and the
// CRC-32 of type and data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace image {

extern const unsigned char kPngSignature[8];

// Big-endian, as PNG and zlib store their numbers.
std::uint32_t read_be32(const unsigned char* bytes);
void put_be32(unsigned char* out, std::uint32_t value);

// Appends the whole chunk `type` holding `size` bytes of `data`.
void append_png_chunk(std::vector<unsigned char>& out, const char* type,
                      const unsigned char* data, std::size_t size);

}  // namespace image
