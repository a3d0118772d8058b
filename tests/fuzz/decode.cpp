// The whole decode, as the transform calls it, on any bytes: a refusal, or
// a picture of the size the header names with every pixel written (two
// decodes, the allocator's blocks filled with 0x00 and then 0xFF, agree),
// never more memory held than one decoder block and the pixels of that size.
#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <iterator>
#include <cstdlib>
#include <cstring>

#include "codec/decode_memory.h"
#include "codec/image_codec.h"
#include "codec/image_header.h"
#include "codec/stb_checks.h"
#include "tests/fuzz/checks.h"

namespace fuzz {
namespace {

struct Decode {
  image::DecodeResult result;
  image::DecodedImage image;
  std::size_t peak = 0;
  int input_reads = 0;
};

// Blocks filled with `fill` for the length of one decode.
Decode decode_filled(const std::uint8_t* data, std::size_t size, int fill) {
  Decode decode;
  image::fill_handed_out_blocks(fill);
  {
    image::DecodeMemoryLimit everything(SIZE_MAX);
    decode.result = image::decode_image(data, size, decode.image,
                                        [&decode] { ++decode.input_reads; });
    decode.peak = everything.peak_bytes();
  }
  image::fill_handed_out_blocks(-1);
  return decode;
}

// The size the file's header names, as the decoders read it first; false
// when it names none. stb's header reader is given only what the checks
// before stb let through, as the decoder gives it.
bool named_size(const std::uint8_t* data, std::size_t size, const char* format, int& width,
                int& height) {
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  if (image::claimed_dimensions(data, size, w, h)) {
    if (w > INT32_MAX || h > INT32_MAX) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
  }
  const char* const stb_kinds[] = {"TGA", "BMP", "GIF", "PSD", "PIC", "PGM", "PPM", "HDR"};
  if (std::none_of(std::begin(stb_kinds), std::end(stb_kinds),
                   [format](const char* kind) { return std::strcmp(kind, format) == 0; })) {
    return false;
  }
  const char* kind = std::strcmp(format, "TGA") == 0 ? "" : format;
  image::StbInput input;
  int channels = 0;
  if (image::check_for_stb(data, size, kind, input) != image::DecodeResult::decoded ||
      !stbi_info_from_memory(input.data, static_cast<int>(input.size), &width, &height,
                             &channels)) {
    return false;
  }
  height = std::abs(height);  // a top-down BMP's
  return true;
}

}  // namespace

std::string check_decode(const std::uint8_t* data, std::size_t size) {
  const Decode zeros = decode_filled(data, size, 0x00);
  const Decode ones = decode_filled(data, size, 0xFF);
  if (zeros.image.format == nullptr) return "no kind named";
  if (zeros.result != ones.result) return "two decodes of one file differ in their result";
  if (std::strcmp(zeros.image.format, ones.image.format) != 0) return "two decodes name two kinds";
  if (zeros.input_reads > 1 || ones.input_reads > 1) return "the input was let go of twice";

  int width = 0;
  int height = 0;
  const bool named = named_size(data, size, zeros.image.format, width, height);
  if (zeros.result == image::DecodeResult::decoded) {
    const image::DecodedImage& a = zeros.image;
    const image::DecodedImage& b = ones.image;
    if (!a.pixels || !b.pixels || a.width <= 0 || a.height <= 0 ||
        !image::dimensions_fit(a.width, a.height)) {
      return "a decoded picture without pixels or of no size";
    }
    if (a.width != b.width || a.height != b.height || a.file_channels != b.file_channels) {
      return "two decodes differ in size or channels";
    }
    if (a.file_channels < 1 || a.file_channels > 4) return "channels out of 1..4";
    if (named && (a.width != width || a.height != height)) {
      return "decoded " + std::to_string(a.width) + "x" + std::to_string(a.height) +
             " where the header names " + std::to_string(width) + "x" + std::to_string(height);
    }
    if (std::memcmp(a.pixels.get(), b.pixels.get(), a.pixel_count() * 4) != 0) {
      return "pixels left unwritten: two decodes differ";
    }
  } else if (zeros.image.pixels || zeros.image.width != 0 || zeros.image.height != 0) {
    return "a refusal leaves a picture";
  }
  if (!named) {
    width = zeros.image.width;
    height = zeros.image.height;
  }
  // One block a decoder may need for this size, a PNG's largest ancillary
  // chunk inflated (libpng's limit, 8 MiB), and the pixels.
  const std::uint64_t chunk = std::strcmp(zeros.image.format, "PNG") == 0 ? 8u << 20 : 0;
  const std::uint64_t bound = std::uint64_t{image::largest_decode_block(width, height, size)} +
                              chunk +
                              std::uint64_t{static_cast<std::uint32_t>(width)} *
                                  static_cast<std::uint32_t>(height) * 4;
  const std::uint64_t peak = std::max(zeros.peak, ones.peak);
  if (peak > bound) {
    return "held " + std::to_string(peak) + " bytes, past " + std::to_string(bound) +
           " for " + std::to_string(width) + "x" + std::to_string(height);
  }
  return "";
}

}  // namespace fuzz

SKINALPHA_FUZZ_ENTRY(check_decode)
