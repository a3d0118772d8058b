// The one home of the stb implementations, the size limits, and the PNG
// row filter. stb_image allocates through decode_memory's limit; of
// stb_image_write only the row filter is used, as the writer deflates and
// frames the rows itself (png_writer.cpp).
#include "codec/image_codec.h"

#include <climits>
#include <cstdlib>

#include "codec/decode_memory.h"
#include "codec/png_rows.h"

#define STBI_MALLOC(size) image::stb_malloc(size)
#define STBI_REALLOC(block, size) image::stb_realloc(block, size)
#define STBI_FREE(block) image::stb_free(block)
#define STBIW_MALLOC(size) image::stb_malloc(size)
#define STBIW_REALLOC(block, size) image::stb_realloc(block, size)
#define STBIW_FREE(block) image::stb_free(block)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb_image.h>
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace image {

namespace {
// 64 Mpixel is twice an 8K screen; a skin that large is a corrupt header.
constexpr long long kMaxPixels = 1LL << 26;
}  // namespace

void StbFree::operator()(unsigned char* pixels) const {
  stbi_image_free(pixels);
}

bool dimensions_fit(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  return static_cast<long long>(width) * height <= kMaxPixels;
}

std::size_t largest_image_file() {
  // Eight bytes a pixel, one more for a row of one pixel, 1/64 for stored
  // deflate blocks and chunk headers, and 1 MiB of other chunks.
  constexpr unsigned long long kRaw = kMaxPixels * 9ull;
  return static_cast<std::size_t>(kRaw + kRaw / 64 + (1ull << 20));
}

void filter_png_rows(const unsigned char* rgba, int width, int height,
                     int filter, int first, int end, unsigned char* out) {
  auto* pixels = const_cast<unsigned char*>(rgba);  // stb reads only
  const int stride = width * 4;
  for (int y = first; y < end; ++y, out += stride + 1) {
    auto* line = reinterpret_cast<signed char*>(out + 1);
    int chosen = filter;
    if (filter < 0) {
      // stb_image_write's own choice: the filter whose bytes, read as
      // signed, sum to the least in absolute value.
      long best = LONG_MAX;
      for (int type = 0; type < 5; ++type) {
        stbiw__encode_png_line(pixels, stride, width, height, y, 4, type, line);
        long sum = 0;
        for (int i = 0; i < stride; ++i) sum += std::abs(static_cast<int>(line[i]));
        if (sum < best) {
          best = sum;
          chosen = type;
        }
      }
      if (chosen == 4) {
        out[0] = 4;
        continue;
      }
    }
    stbiw__encode_png_line(pixels, stride, width, height, y, 4, chosen, line);
    out[0] = static_cast<unsigned char>(chosen);
  }
}

}  // namespace image
