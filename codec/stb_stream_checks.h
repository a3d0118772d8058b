// The kinds whose pixels are a chain of blocks (HDR scanlines, GIF
// sub-blocks): walked whole before stb reads them, since stb reads zeros
// past the end and, for HDR, takes 20 bytes a pixel before it finds out.
// Only stb_checks.cpp and stb_decoder.cpp see this header.
#pragma once

#include <cstddef>

#include "codec/stb_checks.h"

namespace image {

// An HDR file stb may read: header accepted, every scanline whole and
// well formed; else the reason to refuse.
DecodeResult check_hdr(const unsigned char* data, std::size_t size);

// A GIF whose first image's data is whole; fills `input.gif` with what
// Pillow shows where stb paints nothing.
DecodeResult check_gif(const unsigned char* data, std::size_t size, StbInput& input);

// Gives the first frame's unpainted pixels the colours of `gif`.
void finish_gif(const GifFirstFrame& gif, unsigned char* pixels, int width, int height);

}  // namespace image
