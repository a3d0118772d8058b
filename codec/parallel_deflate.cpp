// Each slice is deflated on its own, and all but the last end on a byte
// boundary without the final-block mark, so the parts simply follow one
// another. zlib ends them so itself (a sync flush) and is primed with the
// 32 KiB before its slice, so matches reach back across the seam.
// libdeflate can only end a stream: zlib walks its blocks once to find the
// last one, whose mark is cleared, and the empty stored block a sync flush
// writes is put after it. The checksums of the slices are combined at the end.
#include "codec/parallel_deflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "codec/parallel.h"
#include "codec/png_chunk.h"  // put_be32: zlib stores its checksum as PNG does

namespace image {
namespace {

constexpr std::size_t kMinSlice = std::size_t{1} << 20;
constexpr std::size_t kWindow = std::size_t{1} << 15;
// An empty stored block ends a slice on a byte boundary: its three header
// bits, up to seven more to the boundary, then LEN 0 and NLEN 0xFFFF.
constexpr std::size_t kStoredEnd = 5;

// What walking a libdeflate slice's stream adds to deflating it, by level:
// zlib inflates any of those streams in about the time libdeflate deflates
// the same bytes at level 1 (measured on a 37 MB photograph's rows).
constexpr double kWalkShare[] = {1.0,  0.7,   0.5,   0.45, 0.35, 0.25, 0.16,
                                 0.08, 0.025, 0.015, 0.01, 0.01, 0.01};

// A libdeflate compressor holds up to a megabyte of tables (level 6: 650
// KiB), which on Windows is an allocation with pages of its own, faulted in
// afresh each time; the final plan's sample strips ask for a few levels
// again and again. Compressors given back are kept for the next request.
class CompressorPool {
 public:
  CompressorPool() { idle_.reserve(kMostKept); }
  ~CompressorPool() {
    for (const Kept& kept : idle_) libdeflate_free_compressor(kept.compressor);
  }
  libdeflate_compressor* take(int level) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      for (auto it = idle_.begin(); it != idle_.end(); ++it) {
        if (it->level == level) {
          libdeflate_compressor* compressor = it->compressor;
          idle_.erase(it);
          return compressor;
        }
      }
    }
    return libdeflate_alloc_compressor(level);
  }
  void give_back(int level, libdeflate_compressor* compressor) {
    {
      std::lock_guard<std::mutex> hold(mutex_);
      if (idle_.size() < kMostKept) {
        idle_.push_back({level, compressor});
        return;
      }
    }
    libdeflate_free_compressor(compressor);
  }

 private:
  static constexpr std::size_t kMostKept = 8;
  struct Kept {
    int level;
    libdeflate_compressor* compressor;
  };
  std::mutex mutex_;
  std::vector<Kept> idle_;  // reserved: a push never throws
};
CompressorPool g_compressors;

struct Slice {
  const unsigned char* begin = nullptr;
  std::size_t size = 0;
  std::size_t primed = 0;  // bytes before `begin` used as dictionary
  bool last = false;
  // Grown by hand: a vector would zero each page before deflate writes it.
  std::unique_ptr<unsigned char[]> out;
  std::size_t capacity = 0;
  std::size_t written = 0;
  std::uint32_t adler = 1;
  bool ok = false;
};

class DeflateStream {
 public:
  explicit DeflateStream(const DeflatePlan& plan) {
    ok_ = deflateInit2(&z_, plan.level, Z_DEFLATED, -MAX_WBITS, 8,
                       plan.strategy) == Z_OK;
  }
  ~DeflateStream() {
    if (ok_) deflateEnd(&z_);  // after a sync flush zlib calls this early
  }
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;
  bool ok() const { return ok_; }
  z_stream* get() { return &z_; }

 private:
  z_stream z_{};
  bool ok_ = false;
};

// Finds, in the raw deflate stream of `size` bytes, the bit where its final
// block's header starts and the bit after its last one.
bool find_final_block(const unsigned char* data, std::size_t size,
                      std::uint64_t& header, std::uint64_t& end) {
  if (size > UINT_MAX) return false;
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(size);
  unsigned char sink[1 << 15];
  header = 0;
  end = 0;
  bool ended = false;
  for (;;) {
    z.next_out = sink;
    z.avail_out = sizeof sink;
    // Z_BLOCK stops at each block's end; data_type then holds the bits
    // taken from the input but not used, plus 128 at a block boundary and
    // 64 when the block that just ended was the final one. (At the stream's
    // end those bits are already dropped to the byte boundary.)
    const int result = inflate(&z, Z_BLOCK);
    const std::uint64_t at = std::uint64_t{size - z.avail_in} * 8 - (z.data_type & 63);
    if (result == Z_STREAM_END) {
      ended = true;
      break;
    }
    if (result != Z_OK) break;
    if ((z.data_type & 128) != 0) {
      if ((z.data_type & 64) != 0) {
        end = at;
      } else {
        header = at;
      }
    }
  }
  inflateEnd(&z);
  return ended && header < end;
}

// Makes the libdeflate stream in `s` end as a sync flush ends: the final
// block's mark cleared, then an empty stored block.
bool end_without_final_block(Slice& s) {
  std::uint64_t header = 0;
  std::uint64_t end = 0;
  if (!find_final_block(s.out.get(), s.written, header, end)) return false;
  unsigned char* bytes = s.out.get();
  bytes[header / 8] &= static_cast<unsigned char>(~(1u << (header % 8)));
  const std::size_t aligned = static_cast<std::size_t>((end + 3 + 7) / 8);
  if (aligned + 4 > s.capacity) return false;
  if (end % 8 != 0) bytes[end / 8] &= static_cast<unsigned char>((1u << (end % 8)) - 1);
  for (std::size_t i = static_cast<std::size_t>((end + 7) / 8); i < aligned; ++i) bytes[i] = 0;
  const unsigned char empty_stored[] = {0x00, 0x00, 0xff, 0xff};
  std::memcpy(bytes + aligned, empty_stored, sizeof empty_stored);
  s.written = aligned + sizeof empty_stored;
  return true;
}

bool deflate_with_libdeflate(int level, Slice& s) {
  libdeflate_compressor* compressor = g_compressors.take(level);
  if (compressor == nullptr) return false;
  s.capacity = libdeflate_deflate_compress_bound(compressor, s.size) + kStoredEnd;
  s.out.reset(new (std::nothrow) unsigned char[s.capacity]);
  if (s.out) {
    s.written = libdeflate_deflate_compress(compressor, s.begin, s.size,
                                            s.out.get(), s.capacity);
  }
  g_compressors.give_back(level, compressor);
  return s.written > 0 && (s.last || end_without_final_block(s));
}

// zlib counts in uInt; a slice may be larger, so it is handed over in steps.
bool deflate_with_zlib(const DeflatePlan& plan, Slice& s) {
  DeflateStream stream(plan);
  if (!stream.ok()) return false;
  z_stream* z = stream.get();
  if (s.primed > 0 &&
      deflateSetDictionary(z, s.begin - s.primed,
                           static_cast<uInt>(s.primed)) != Z_OK) {
    return false;
  }
  constexpr std::size_t kStep = std::size_t{1} << 30;
  const int finish = s.last ? Z_FINISH : Z_SYNC_FLUSH;
  const unsigned char* in = s.begin;
  std::size_t unfed = s.size;
  // Room for the worst case: pages never written are never touched.
  s.capacity = std::max<std::size_t>(
      deflateBound(z, static_cast<uLong>(s.size)), 4096);
  s.out.reset(new unsigned char[s.capacity]);
  std::size_t& written = s.written;
  for (;;) {
    if (z->avail_in == 0 && unfed > 0) {
      const std::size_t step = std::min(unfed, kStep);
      z->next_in = const_cast<Bytef*>(in);
      z->avail_in = static_cast<uInt>(step);
      in += step;
      unfed -= step;
    }
    if (written == s.capacity) {
      std::unique_ptr<unsigned char[]> larger(new unsigned char[s.capacity * 2]);
      std::memcpy(larger.get(), s.out.get(), written);
      s.out = std::move(larger);
      s.capacity *= 2;
    }
    z->next_out = s.out.get() + written;
    z->avail_out = static_cast<uInt>(std::min(s.capacity - written, kStep));
    const uInt room = z->avail_out;
    const int flush = unfed == 0 ? finish : Z_NO_FLUSH;
    const int result = deflate(z, flush);
    if (result == Z_STREAM_ERROR) return false;
    written += room - z->avail_out;
    if (result == Z_STREAM_END) break;
    if (flush == Z_SYNC_FLUSH && z->avail_in == 0 && z->avail_out > 0) break;
  }
  return true;
}

void run_slice(const DeflatePlan& plan, Slice& s) {
  try {
    s.ok = plan.deflater == Deflater::libdeflate
               ? deflate_with_libdeflate(plan.level, s)
               : deflate_with_zlib(plan, s);
    s.adler = libdeflate_adler32(1, s.begin, s.size);
  } catch (const std::bad_alloc&) {
    s.ok = false;
  }
}

}  // namespace

std::size_t ZlibStream::size() const {
  std::size_t total = 0;
  for (const Piece& piece : pieces) total += piece.size;
  return total;
}

unsigned slices_for(std::size_t size) {
  const std::size_t by_size = std::max<std::size_t>(1, size / kMinSlice);
  return static_cast<unsigned>(std::min<std::size_t>(worker_count(), by_size));
}

bool zlib_compress(const unsigned char* data, std::size_t size,
                   const DeflatePlan& plan, unsigned slices, ZlibStream& out) {
  out = ZlibStream{};
  slices = std::max(1u, slices);
  if (size / slices == 0) slices = 1;
  try {
    std::vector<Slice> parts(slices);
    // A libdeflate slice that is walked again costs more a byte than the
    // last, which is not: the walked ones are made smaller to match.
    const double walk =
        plan.deflater == Deflater::libdeflate
            ? kWalkShare[std::clamp(plan.level, 0, 12)]
            : 0.0;
    const auto step = static_cast<std::size_t>(static_cast<double>(size) / (slices + walk));
    for (unsigned i = 0; i < slices; ++i) {
      Slice& s = parts[i];
      const std::size_t start = i * step;
      s.begin = data + start;
      s.size = i + 1 == slices ? size - start : step;
      s.primed = std::min(start, kWindow);
      s.last = i + 1 == slices;
    }
    run_parts(slices, [&](unsigned i) { run_slice(plan, parts[i]); });

    auto frame = std::make_unique<unsigned char[]>(6);
    const unsigned cmf = 0x78;  // deflate, 32 KiB window
    const int level = plan.level;
    const unsigned flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned flg = flevel << 6;
    flg += 31 - (cmf * 256 + flg) % 31;
    frame[0] = static_cast<unsigned char>(cmf);
    frame[1] = static_cast<unsigned char>(flg);
    uLong adler = 1;
    out.pieces.push_back({frame.get(), 2});
    for (Slice& s : parts) {
      if (!s.ok) {
        out = ZlibStream{};
        return false;
      }
      out.pieces.push_back({s.out.get(), s.written});
      out.blocks.push_back(std::move(s.out));
      adler = adler32_combine(adler, s.adler, static_cast<z_off_t>(s.size));
    }
    put_be32(frame.get() + 2, static_cast<std::uint32_t>(adler));
    out.pieces.push_back({frame.get() + 2, 4});
    out.blocks.push_back(std::move(frame));
    return true;
  } catch (const std::bad_alloc&) {
    out = ZlibStream{};
    return false;
  }
}

}  // namespace image
