// What stb_image is not trusted with, looked at before it reads a file:
// BMP palettes that stop short of the indices used (stb would read
// uninitialised entries), files cut short (stb would make up black rows),
// 16-bit PNM (stb reads past its buffer), and what stb gets wrong next to
// the common readers (right-to-left TGAs, alpha in plain 32-bit BMPs).
#pragma once

#include <cstddef>
#include <vector>

#include "codec/image_codec.h"

namespace image {

struct StbInput {
  const unsigned char* data = nullptr;  // the file, or `rewritten`
  std::size_t size = 0;
  std::vector<unsigned char> rewritten;  // a BMP with its palette made whole
  bool mirror = false;                   // rows are stored right to left
  bool opaque = false;                   // the fourth byte is padding, not alpha
  // Bits a 16-bit BMP stores of R, G, B, A (0: none, or no rescaling):
  // stb widens them by repeating their bits, the common readers by
  // v · 255 / (2^bits − 1), which is what the user has seen.
  int channel_bits[4] = {0, 0, 0, 0};
};

// Fills `input` for a file of `format` ("BMP", "PGM", "PPM"; "" for one
// that may be a TGA). Returns `decoded` when stb may read `input`, else the
// reason to refuse; may rename `format` to the variant refused.
DecodeResult check_for_stb(const unsigned char* data, std::size_t size, const char*& format,
                           StbInput& input);

}  // namespace image
