// Decoding the image kinds a skin comes in into RGBA pixels, and encoding
// RGBA pixels as PNG in memory, on every core, with libdeflate or zlib
// doing the compression.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "codec/png_plan.h"

namespace image {

struct StbFree {
  void operator()(unsigned char* pixels) const;
};
using Pixels = std::unique_ptr<unsigned char, StbFree>;

struct DecodedImage {
  Pixels pixels;  // width × height RGBA pixels, rows top to bottom
  int width = 0;
  int height = 0;
  int file_channels = 0;  // what the file itself stores: 1, 2, 3 or 4
  // The file's kind for the user ("PNG", "JPEG", "WebP", ...), also when
  // it is refused; "" when the first bytes name no kind known.
  const char* format = "";
  std::size_t pixel_count() const {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  }
};

// unreadable: broken, not an image, or data far past what its header needs;
// incomplete: cut short; unsupported: a valid kind this tool does not read;
// no_memory: an allocation the image needs failed.
enum class DecodeResult { decoded, unreadable, incomplete, unsupported, too_large, no_memory };

// False for sizes no skin has and whose RGBA buffer, or the PNG encoder's
// row arithmetic, would overflow or exhaust memory.
bool dimensions_fit(int width, int height);

// The longest file that can hold an image of a size `dimensions_fit` takes:
// 16-bit RGBA stored without compression, a filter byte per row, block and
// chunk framing and room for metadata. Anything longer is no skin and is not
// read.
std::size_t largest_image_file();

// Decodes a whole file's `size` bytes by their content (PNG, JPEG, BMP, ...)
// into four channels. Only `decoded` leaves pixels in `out`; `out.format`
// names the kind whatever the result. The size is checked from the header
// before any pixel memory is taken, and no decoder may take memory beyond
// what that size needs. `input_read`, when set, may be called once during
// the decode, when no more of `data` will be read, so the caller can let
// the system take back the memory the file's bytes hold.
DecodeResult decode_image(const unsigned char* data, std::size_t size,
                          DecodedImage& out,
                          const std::function<void()>& input_read = {});

// A PNG file in pieces, to be written one after the other; the pieces point
// into the buffers held here.
struct EncodedPng {
  std::vector<Piece> pieces;
  std::size_t size = 0;
  std::vector<unsigned char> head;  // signature, IHDR, extra chunks, IDAT's frame
  ZlibStream stream;                // IDAT's data
  std::vector<unsigned char> tail;  // IDAT's CRC, IEND
};

class PageWarmer;

// The block the next encode of a width × height image asks for first (its
// filtered rows), faulted in on another core while this lives, so that
// work is done while the caller waits for something else (a file written);
// kept by the decode allocator afterwards, where that encode finds it.
class EncodeMemory {
 public:
  EncodeMemory(int width, int height);
  ~EncodeMemory();
  EncodeMemory(const EncodeMemory&) = delete;
  EncodeMemory& operator=(const EncodeMemory&) = delete;

 private:
  unsigned char* block_ = nullptr;
  std::unique_ptr<PageWarmer> warmer_;
};

// The filtered rows of one encode, kept for the next. Where both filter
// each row with "sub" (the left neighbour), the next needs no filtering of
// its own, only each row's first alpha byte, when the pixels are the same
// but for their alpha and that is one value across each row both times:
// every other alpha byte is then the difference of equal neighbours, 0.
class KeptRows {
 public:
  KeptRows();
  ~KeptRows();
  KeptRows(const KeptRows&) = delete;
  KeptRows& operator=(const KeptRows&) = delete;

 private:
  friend bool encode_png(const unsigned char*, int, int, const PngPlan&, EncodedPng&,
                         const std::vector<unsigned char>&, KeptRows*);
  unsigned char* block_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int filter_ = -1;
};

// Encodes RGBA pixels as an 8-bit RGBA PNG, with `after_header` (whole
// chunks) put right after IHDR. Returns false when memory runs out or the
// size does not fit. With `kept`, takes rows kept there by an earlier encode
// where they serve (see KeptRows: the caller vouches for the pixels), and
// keeps its own rows there.
bool encode_png(const unsigned char* rgba, int width, int height,
                const PngPlan& plan, EncodedPng& out,
                const std::vector<unsigned char>& after_header = {},
                KeptRows* kept = nullptr);

}  // namespace image
