// The allocator the decoders run on (stb_image, libpng) and the pixel
// buffers come from. A small file can make a decoder ask for gigabytes (stb
// inflates a whole zlib stream before it checks it against the header);
// here each block asked for is held to what the header allows, and counted.
#pragma once

#include <cstddef>

namespace image {

// The largest single block stb_image needs for a genuine image of this size
// in a file of `file_size` bytes, whatever its format, bit depth or
// interlacing.
std::size_t largest_decode_block(int width, int height, std::size_t file_size);

// While one lives, blocks larger than `largest_block` that stb_image asks
// for on this thread are refused (stb then fails the decode), and the bytes
// stb holds are counted. The innermost limit decides; when it ends the one
// before it is current again and takes over what it counted, so an outer
// limit measures everything decoded inside it. Outside every limit stb
// allocates freely.
class DecodeMemoryLimit {
 public:
  explicit DecodeMemoryLimit(std::size_t largest_block);
  ~DecodeMemoryLimit();
  DecodeMemoryLimit(const DecodeMemoryLimit&) = delete;
  DecodeMemoryLimit& operator=(const DecodeMemoryLimit&) = delete;

  // The most bytes stb held at once while this limit was current or
  // nested inside it, counting both blocks of a reallocation. No run reads
  // it: it is the one way to see that a refused decode stopped small.
  std::size_t peak_bytes() const { return peak_; }

  // True once a block was refused for its size: a decode that then fails
  // for memory met data past its header, not a shortage.
  bool refused() const { return refused_; }

 private:
  friend void* stb_malloc(std::size_t size);
  friend void* stb_realloc(void* block, std::size_t size);
  friend void stb_free(void* block);

// True when built under AddressSanitizer: each block is then exactly the
// size asked for, with no slack, and none is kept once freed, so an
// overrun or a use after free is seen.
bool blocks_are_exact();

// For checks only: from now on, every byte a block hands out before anyone
// writes it (a new block, the grown part of a reallocated one) is `byte`;
// -1, the start, leaves them as they come.
void fill_handed_out_blocks(int byte);
  bool admits(std::size_t size);
  void count(std::size_t taken, std::size_t released);

  std::size_t largest_block_;
  std::size_t held_ = 0;
  std::size_t peak_ = 0;
  bool refused_ = false;
  DecodeMemoryLimit* previous_;
};

// The allocator of stb_image and libpng, of the pixels handed out and of the
// PNG writer's row blocks. Blocks carry their size in front, so only blocks
// made here may be passed back. Thread-safe.
void* stb_malloc(std::size_t size);
void* stb_realloc(void* block, std::size_t size);
void stb_free(void* block);

// True when built under AddressSanitizer: each block is then exactly the
// size asked for, with no slack, and none is kept once freed, so an
// overrun or a use after free is seen.
bool blocks_are_exact();

// For checks only: from now on, every byte a block hands out before anyone
// writes it (a new block, the grown part of a reallocated one) is `byte`;
// -1, the start, leaves them as they come.
void fill_handed_out_blocks(int byte);

}  // namespace image
