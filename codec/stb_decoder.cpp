// The kinds only stb_image reads here (BMP, GIF, TGA, PSD, PIC, PNM, HDR),
// each file first past stb_checks and read under decode_memory's limit.
#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "codec/decode_memory.h"
#include "codec/decoders.h"
#include "codec/stb_checks.h"

namespace image {
namespace {

// Reading a header allocates little (a GIF's decoder state at most).
constexpr std::size_t kLargestHeaderBlock = 1u << 20;

void mirror_rows(unsigned char* pixels, int width, int height) {
  auto* rows = reinterpret_cast<std::uint32_t*>(pixels);
  for (int y = 0; y < height; ++y) {
    std::uint32_t* row = rows + static_cast<std::size_t>(y) * width;
    std::reverse(row, row + width);
  }
}

// What stb's reason for refusing a file says of it; running out of memory
// is a shortage only when no block was refused for the limit. A GIF that leans on
// what stb lacks (a missing colour table, a full code table without a
// clear code) is a kind of GIF not read here, not a broken file.
DecodeResult refusal_of(const char* reason, bool past_limit, const char*& format) {
  if (reason == nullptr) return DecodeResult::unreadable;
  if (std::strcmp(reason, "outofmem") == 0) {
    return past_limit ? DecodeResult::unreadable : DecodeResult::no_memory;
  }
  if (std::strcmp(format, "GIF") == 0 && std::strcmp(reason, "missing color table") == 0) {
    format = "GIF (no colour table)";
    return DecodeResult::unsupported;
  }
  if (std::strcmp(format, "GIF") == 0 && std::strcmp(reason, "too many codes") == 0) {
    format = "GIF (full code table)";
    return DecodeResult::unsupported;
  }
  return DecodeResult::unreadable;
}

// stb keeps a channel's stored bits as the top of the byte it makes.
void rescale_channels(unsigned char* pixels, std::size_t count, const int (&bits)[4]) {
  for (int c = 0; c < 4; ++c) {
    if (bits[c] <= 0 || bits[c] >= 8) continue;
    unsigned char table[256];
    const int most = (1 << bits[c]) - 1;
    for (int v = 0; v < 256; ++v) table[v] = static_cast<unsigned char>((v >> (8 - bits[c])) * 255 / most);
    for (std::size_t i = 0; i < count; ++i) pixels[i * 4 + c] = table[pixels[i * 4 + c]];
  }
}

}  // namespace

DecodeResult decode_with_stb(const unsigned char* data, std::size_t size, DecodedImage& out) {
  StbInput input;
  const DecodeResult checked = check_for_stb(data, size, out.format, input);
  if (checked != DecodeResult::decoded) return checked;
  const int length = static_cast<int>(input.size);
  int width = 0;
  int height = 0;
  int channels = 0;
  {
    DecodeMemoryLimit limit(kLargestHeaderBlock);
    if (!stbi_info_from_memory(input.data, length, &width, &height, &channels)) {
      return DecodeResult::unreadable;  // the entry tells a huge header apart
    }
  }
  // stb's header call gives a top-down BMP's height as stored: negative.
  height = std::abs(height);
  if (!size_allowed(static_cast<unsigned>(width), static_cast<unsigned>(height))) {
    return DecodeResult::too_large;
  }
  DecodeMemoryLimit limit(largest_decode_block(width, height, input.size));
  Pixels pixels(stbi_load_from_memory(input.data, length, &width, &height, &channels, 4));
  if (!pixels) return refusal_of(stbi_failure_reason(), limit.refused(), out.format);
  // pixel_count() must hold even should the full decode read another size.
  if (!dimensions_fit(width, height)) return DecodeResult::too_large;
  if (input.mirror) mirror_rows(pixels.get(), width, height);
  rescale_channels(pixels.get(), static_cast<std::size_t>(width) * height, input.channel_bits);
  if (input.opaque) {
    unsigned char* p = pixels.get();
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) p[i * 4 + 3] = 255;
    channels = 3;
  }
  const DecodeResult finished = finish_after_stb(input, pixels.get(), width, height);
  if (finished != DecodeResult::decoded) return finished;
  if (input.psd_alpha != nullptr) channels = 4;  // stb was shown three
  out.pixels = std::move(pixels);
  out.width = width;
  out.height = height;
  out.file_channels = channels;
  return DecodeResult::decoded;
}

}  // namespace image
