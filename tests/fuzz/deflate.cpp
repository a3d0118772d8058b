// The sliced deflate: any data, any slicing, level and deflater, inflated
// by zlib to the same bytes as one stream with nothing after it.
#include <zlib.h>

#include <vector>

#include "codec/parallel_deflate.h"
#include "tests/fuzz/checks.h"

namespace fuzz {

std::string check_deflate(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  image::DeflatePlan plan;
  plan.deflater = in.take() & 1 ? image::Deflater::zlib_slices : image::Deflater::libdeflate;
  const int level = in.take();
  plan.level = plan.deflater == image::Deflater::libdeflate ? level % 13 : level % 10;
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  plan.strategy = strategies[in.take() % 5];
  const unsigned slices = in.take() % 9;  // 0 is taken as 1
  // A few bytes stretched over several slices reach the seams with
  // matches that cross them.
  const unsigned repeat = 1 + in.take() % 64;
  std::vector<unsigned char> input;
  for (unsigned i = 0; i < repeat; ++i) input.insert(input.end(), in.data, in.data + in.size);

  image::ZlibStream stream;
  if (!image::zlib_compress(input.data(), input.size(), plan, slices, stream)) {
    return "zlib_compress failed";
  }
  std::vector<unsigned char> joined;
  for (const image::Piece& piece : stream.pieces) {
    joined.insert(joined.end(), piece.data, piece.data + piece.size);
  }
  if (joined.size() != stream.size()) return "size() is not the pieces' total";
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return "inflateInit";
  std::vector<unsigned char> output(input.size() + 1);
  z.next_in = joined.data();
  z.avail_in = static_cast<uInt>(joined.size());
  z.next_out = output.data();
  z.avail_out = static_cast<uInt>(output.size());
  const int status = inflate(&z, Z_FINISH);
  const std::size_t produced = output.size() - z.avail_out;
  const bool trailing = z.avail_in != 0;
  inflateEnd(&z);
  if (status != Z_STREAM_END) return "zlib stops short of the stream's end: " + std::to_string(status);
  if (trailing) return "bytes after the stream's end";
  output.resize(produced);
  if (output != input) return "inflated bytes differ";
  return "";
}

}  // namespace fuzz

SKINALPHA_FUZZ_ENTRY(check_deflate)
