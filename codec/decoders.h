// The decoders behind decode_image, one per library, each filling `out`'s
// pixels, size and channels on success; the entry has set `out.format`.
// Only codec/ sees this header.
#pragma once

#include <cstddef>
#include <functional>

#include "codec/image_codec.h"

namespace image {

// No side longer than libpng's own default limit: far past any screen, and
// a header claiming more is refused as too large before anything is read.
constexpr unsigned kMaxSide = 1000000;

// True when `width` × `height` may be decoded: both sides within kMaxSide
// and dimensions_fit.
bool size_allowed(unsigned long width, unsigned long height);

// A width × height RGBA buffer from the decode allocator, which is what
// Pixels frees; empty when memory runs out.
Pixels new_pixels(int width, int height);

DecodeResult decode_png(const unsigned char* data, std::size_t size, DecodedImage& out);
// Calls `input_read` (when set) once it will read no more of `data`, where
// that is long before the last row: when every scan is read first.
DecodeResult decode_jpeg(const unsigned char* data, std::size_t size, DecodedImage& out,
                         const std::function<void()>& input_read);
// Every other kind stb_image reads: BMP, GIF, TGA, PSD, PIC, PNM, HDR.
DecodeResult decode_with_stb(const unsigned char* data, std::size_t size, DecodedImage& out);

}  // namespace image
