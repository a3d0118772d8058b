// Real image files for the image tests: PNGs built chunk by chunk (so every
// colour type, bit depth and tRNS case can be made), plus file helpers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace testing_images {

using Bytes = std::vector<unsigned char>;

// A PNG of `rows` scanlines (unfiltered, without filter bytes) in the given
// bit depth and colour type, with optional PLTE and tRNS chunk bodies.
Bytes build_png(int width, int height, int bit_depth, int colour_type,
                const Bytes& rows, const Bytes& palette = {},
                const Bytes& transparency = {});

// Fills `row` (already sized) with unfiltered scanline `y`.
using RowMaker = std::function<void(int y, Bytes& row)>;

// A PNG whose scanlines are made and packed one at a time, so a large image
// needs no copy of its own; Adam7-interlaced when `interlaced` (which takes
// bit depths of 8 and 16 only).
Bytes build_png_by_rows(int width, int height, int bit_depth, int colour_type,
                        bool interlaced, const RowMaker& row_at);

// A PNG whose header claims the given size, followed by a tiny IDAT.
Bytes png_claiming(std::uint32_t width, std::uint32_t height);

// An 8-bit RGBA PNG header of the given size whose image data inflates to
// `inflated` zero bytes, however many that is.
Bytes png_inflating_to(std::uint32_t width, std::uint32_t height,
                       std::size_t inflated);

// A progressive 4:2:0 JPEG of flat grey (128, 128, 128): one DC scan of all
// three components, then one AC scan of each.
Bytes build_progressive_jpeg(int width, int height);

// A colour JPEG of `rgb` (rows top to bottom) by libjpeg's own compressor,
// 4:4:4, progressive or not: stb_image_write's JPEG writer shifts negative
// values, which UndefinedBehaviorSanitizer stops.
Bytes colour_jpeg(int width, int height, const Bytes& rgb, bool progressive);

// An 8-bit BMP of `indices` (rows top to bottom) with `palette` of 4-byte
// BGRX entries, stored bottom-up, or top-down (negative height).
Bytes build_bmp8(int width, int height, const Bytes& palette, const Bytes& indices,
                 bool top_down);

// An uncompressed 24-bit TGA of BGR `pixels` (rows top to bottom) stored
// with its origin at the top right: each row right to left.
Bytes build_tga_from_top_right(int width, int height, const Bytes& bgr);

struct PngHeader {
  bool is_png = false;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;
};
PngHeader read_png_header(const Bytes& file);

// `png`'s picture after `edit` (of its RGBA pixels, rows of `width`),
// written again as an 8-bit RGBA PNG that keeps every tEXt chunk of `png`
// right after IHDR, as an editor that keeps a file's text does (Pillow's
// save with the file's pnginfo).
Bytes edited_keeping_text(const Bytes& png,
                          const std::function<void(int width, Bytes& rgba)>& edit);

// `png` made an animation (APNG) whose first frame is its own picture:
// acTL after IHDR, and a second frame (fcTL, fdAT) after its image data.
Bytes animated(const Bytes& png);

Bytes read_file(const std::string& path);
void write_file(const std::string& path, const Bytes& bytes);

struct Rgba {
  int width = 0;
  int height = 0;
  int file_channels = 0;
  Bytes pixels;  // empty when the file does not decode
};
// Decodes into four channels as the tool does.
Rgba decode(const std::string& path);

// Pseudo-random bytes, the same for the same seed.
Bytes noise(std::size_t size, std::uint32_t seed);

}  // namespace testing_images
