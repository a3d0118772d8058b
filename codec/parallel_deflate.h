// One large buffer compressed as one ordinary zlib stream, any inflater
// reads, in slices deflated side by side on several cores.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace image {

// libdeflate deflates three times as fast as zlib at the same level, within
// a few percent of its size, but takes no strategy and no dictionary and
// ends every stream with a final block; each of its slices but the last is
// walked once more to clear that block's mark. zlib takes a strategy (run
// lengths for artwork) and reaches back across the seams.
enum class Deflater { libdeflate, zlib_slices };

struct DeflatePlan {
  int level = 6;     // zlib 0..9, libdeflate 0..12 (0: stored blocks)
  int strategy = 0;  // zlib only: Z_DEFAULT_STRATEGY, Z_FILTERED, Z_RLE ...
  Deflater deflater = Deflater::libdeflate;
};

// A run of bytes owned elsewhere.
struct Piece {
  const unsigned char* data;
  std::size_t size;
};

// A zlib stream held in pieces, in order: the two-byte header, one piece a
// slice, the Adler-32; `blocks` owns what they point into.
struct ZlibStream {
  std::vector<Piece> pieces;
  std::vector<std::unique_ptr<unsigned char[]>> blocks;
  std::size_t size() const;
};

// How many slices are worth compressing side by side for `size` bytes on
// this machine: 1 for small buffers, at most one per core.
unsigned slices_for(std::size_t size);

// Compresses `size` bytes as one zlib stream of `slices` slices deflated in
// parallel. Returns false, with `out` emptied, when memory runs out or a
// library fails.
bool zlib_compress(const unsigned char* data, std::size_t size,
                   const DeflatePlan& plan, unsigned slices, ZlibStream& out);

}  // namespace image
