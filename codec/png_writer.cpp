// Writing RGBA pixels as PNG: the rows are filtered on every core into one
// buffer, deflated in slices on every core into one zlib stream, and framed
// as a single IDAT chunk whose data stays in the slices' own buffers.
#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

#include "codec/decode_memory.h"
#include "codec/image_codec.h"
#include "codec/page_warmer.h"
#include "codec/parallel.h"
#include "codec/png_chunk.h"
#include "codec/png_rows.h"

namespace image {
namespace {

// The filtered rows are a block of the image's size that every write asks
// for again: the decode allocator keeps such a block for the next.
struct BlockFree {
  void operator()(unsigned char* block) const { stb_free(block); }
};

// Below this many bytes of rows a thread costs more than it saves.
constexpr std::size_t kRowsPerThread = std::size_t{1} << 20;

void filter_rows(const unsigned char* rgba, int width, int height, int filter,
                 unsigned char* out) {
  const std::size_t row = static_cast<std::size_t>(width) * 4 + 1;
  const unsigned parts = static_cast<unsigned>(std::clamp<std::size_t>(
      row * height / kRowsPerThread, 1, worker_count()));
  run_parts(parts, [&](unsigned i) {
    const int first = static_cast<int>(static_cast<long long>(height) * i / parts);
    const int end = static_cast<int>(static_cast<long long>(height) * (i + 1) / parts);
    filter_png_rows(rgba, width, height, filter, first, end,
                    out + row * static_cast<std::size_t>(first));
  });
}

std::size_t rows_size(int width, int height) {
  return (static_cast<std::size_t>(width) * 4 + 1) * static_cast<std::size_t>(height);
}

}  // namespace

EncodeMemory::EncodeMemory(int width, int height) {
  if (!dimensions_fit(width, height)) return;
  const std::size_t size = rows_size(width, height);
  block_ = static_cast<unsigned char*>(stb_malloc(size));
  if (block_ == nullptr) return;
  try {
    warmer_ = std::make_unique<PageWarmer>(block_, size);
  } catch (const std::bad_alloc&) {
  }
}

EncodeMemory::~EncodeMemory() {
  warmer_.reset();  // stops where it got to
  stb_free(block_);
}

KeptRows::KeptRows() = default;

KeptRows::~KeptRows() { stb_free(block_); }

bool encode_png(const unsigned char* rgba, int width, int height,
                const PngPlan& plan, EncodedPng& out,
                const std::vector<unsigned char>& after_header, KeptRows* kept) {
  out = EncodedPng{};
  if (!dimensions_fit(width, height)) return false;
  const std::size_t size = rows_size(width, height);
  {
    std::unique_ptr<unsigned char, BlockFree> rows;
    constexpr int kSub = 1;
    if (kept != nullptr && kept->block_ != nullptr && kept->filter_ == kSub &&
        plan.filter == kSub && kept->width_ == width && kept->height_ == height) {
      rows.reset(std::exchange(kept->block_, nullptr));
      const std::size_t stride = static_cast<std::size_t>(width) * 4;
      for (int y = 0; y < height; ++y) {
        rows.get()[(stride + 1) * y + 4] = rgba[stride * y + 3];
      }
    } else {
      if (kept != nullptr) {
        // Given back first, so the block for these rows may be that one.
        stb_free(std::exchange(kept->block_, nullptr));
      }
      rows.reset(static_cast<unsigned char*>(stb_malloc(size)));
      if (!rows) return false;
      filter_rows(rgba, width, height, plan.filter, rows.get());
    }
    if (!zlib_compress(rows.get(), size, plan.deflate, slices_for(size), out.stream)) {
      return false;
    }
    if (kept != nullptr) {
      kept->block_ = rows.release();
      kept->width_ = width;
      kept->height_ = height;
      kept->filter_ = plan.filter;
    }
  }
  const std::size_t idat = out.stream.size();
  if (idat > INT32_MAX) return false;
  try {
    unsigned char ihdr[13] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 6, 0, 0, 0};
    put_be32(ihdr, static_cast<std::uint32_t>(width));
    put_be32(ihdr + 4, static_cast<std::uint32_t>(height));
    out.head.assign(kPngSignature, kPngSignature + 8);
    append_png_chunk(out.head, "IHDR", ihdr, sizeof ihdr);
    out.head.insert(out.head.end(), after_header.begin(), after_header.end());
    const unsigned char idat_type[] = {'I', 'D', 'A', 'T'};
    unsigned char length[4];
    put_be32(length, static_cast<std::uint32_t>(idat));
    out.head.insert(out.head.end(), length, length + 4);
    out.head.insert(out.head.end(), idat_type, idat_type + 4);

    std::uint32_t crc = libdeflate_crc32(0, idat_type, 4);
    for (const Piece& piece : out.stream.pieces) {
      crc = libdeflate_crc32(crc, piece.data, piece.size);
    }
    out.tail.resize(4);
    put_be32(out.tail.data(), crc);
    append_png_chunk(out.tail, "IEND", nullptr, 0);

    out.pieces.push_back({out.head.data(), out.head.size()});
    out.pieces.insert(out.pieces.end(), out.stream.pieces.begin(), out.stream.pieces.end());
    out.pieces.push_back({out.tail.data(), out.tail.size()});
    out.size = out.head.size() + idat + out.tail.size();
    return true;
  } catch (const std::bad_alloc&) {
    out = EncodedPng{};
    return false;
  }
}

}  // namespace image
