// PNG through libpng, with the transforms that give what other viewers show:
// palette, low bit depths and tRNS expanded, 16 bits cut to their high
// byte, gray made RGB, opaque alpha added. No colour management (gAMA,
// iCCP), as the common viewers and converters do without it too.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "codec/decode_memory.h"
#include "codec/decoders.h"
#include "codec/image_header.h"
#include "codec/page_warmer.h"

namespace image {
namespace {

// Ancillary chunks (text, profiles) are inflated into one block; none of
// a genuine skin's comes near this.
constexpr png_alloc_size_t kLargestChunk = 8u << 20;

struct PngRead {
  const unsigned char* data;
  std::size_t size;
  std::size_t at;
  std::size_t largest_block;
  bool ran_out;        // the file ended before the image did
  bool out_of_memory;  // an allocation the image needed failed
  char message[128];
};

void read_bytes(png_structp png, png_bytep to, png_size_t length) {
  auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
  if (read->size - read->at < length) {
    read->ran_out = true;
    png_error(png, "file ends early");
  }
  std::memcpy(to, read->data + read->at, length);
  read->at += length;
}

void on_error(png_structp png, png_const_charp message) {
  auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
  std::strncpy(read->message, message, sizeof read->message - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

png_voidp allocate(png_structp png, png_alloc_size_t size) {
  auto* read = static_cast<PngRead*>(png_get_mem_ptr(png));
  void* block = stb_malloc(size);
  // A block past the limit is refused as data past its header; one within
  // it that is not given is a real shortage.
  if (block == nullptr && size <= read->largest_block) read->out_of_memory = true;
  return block;
}

void release(png_structp, png_voidp block) { stb_free(block); }

enum class Step { header_read, too_large, decoded, failed };

struct PngJob {
  PngRead read;
  unsigned char* pixels;  // set by the caller after header_read
  PageWarmer* warmer;     // faulting the pixels' pages in ahead of the rows
  png_uint_32 width;
  png_uint_32 height;
  int channels;
};

void set_transforms(png_structp png, png_infop info) {
  const int colour = png_get_color_type(png, info);
  png_set_strip_16(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colour == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
}

// All of libpng's work, in C style: png_error longjmps back to the setjmp
// here, and nothing between holds a destructor. Two calls on one
// png_struct: the first reads the header and stops, the second (with
// job->pixels set by the caller) reads the rows.
Step run_png(png_structp png, png_infop info, PngJob* job, png_bytepp rows, bool header) {
  if (setjmp(png_jmpbuf(png))) return Step::failed;
  if (header) {
    png_set_read_fn(png, &job->read, read_bytes);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, kLargestChunk);
    png_set_chunk_cache_max(png, 1000);
    png_read_info(png, info);
    job->width = png_get_image_width(png, info);
    job->height = png_get_image_height(png, info);
    // As stored: a palette is RGB, and tRNS adds an alpha channel.
    const bool palette = png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE;
    job->channels = palette ? 3 : png_get_channels(png, info);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) ++job->channels;
    return Step::header_read;
  }
  set_transforms(png, info);
  const std::size_t stride = static_cast<std::size_t>(job->width) * 4;
  for (png_uint_32 y = 0; y < job->height; ++y) rows[y] = job->pixels + y * stride;
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    // Every pass writes rows all over the image.
    job->warmer->reach(stride * job->height);
    png_read_image(png, rows);
    return Step::decoded;
  }
  constexpr png_uint_32 kBand = 16;
  for (png_uint_32 y = 0; y < job->height; y += kBand) {
    const png_uint_32 count = std::min(kBand, job->height - y);
    job->warmer->reach(stride * (y + count));
    png_read_rows(png, rows + y, nullptr, count);
  }
  return Step::decoded;
}

}  // namespace

DecodeResult decode_png(const unsigned char* data, std::size_t size, DecodedImage& out) {
  // Apple's "CgBI" files put a chunk of their own before IHDR and store
  // premultiplied BGRA in a raw deflate stream: not a standard PNG.
  if (size >= 16 && std::memcmp(data + 12, "CgBI", 4) == 0) {
    out.format = "CgBI (Apple iPhone PNG)";
    return DecodeResult::unsupported;
  }
  std::uint32_t claimed_width = 0;
  std::uint32_t claimed_height = 0;
  claimed_dimensions(data, size, claimed_width, claimed_height);
  PngJob job{};
  job.read = PngRead{data, size, 0, 0, false, false, {}};
  // The largest block a genuine image of the claimed size makes libpng ask
  // for: its rows, or one ancillary chunk. What inflates beyond is refused.
  job.read.largest_block = largest_decode_block(
      static_cast<int>(std::min<std::uint32_t>(claimed_width, kMaxSide)),
      static_cast<int>(std::min<std::uint32_t>(claimed_height, kMaxSide)), 0);
  job.read.largest_block = std::max<std::size_t>(job.read.largest_block, kLargestChunk + 4096);
  DecodeMemoryLimit limit(job.read.largest_block);
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &job.read, on_error,
                                             on_warning, &job.read, allocate, release);
  if (png == nullptr) return DecodeResult::no_memory;
  png_infop info = png_create_info_struct(png);
  DecodeResult result = DecodeResult::no_memory;
  png_bytepp rows = nullptr;
  if (info != nullptr) {
    Step step = run_png(png, info, &job, nullptr, true);
    if (step == Step::header_read && !size_allowed(job.width, job.height)) {
      step = Step::too_large;
    }
    if (step == Step::header_read) {
      out.pixels = new_pixels(static_cast<int>(job.width), static_cast<int>(job.height));
      rows = static_cast<png_bytepp>(stb_malloc(sizeof(png_bytep) * job.height));
      if (!out.pixels || rows == nullptr) {
        job.read.out_of_memory = true;
        step = Step::failed;
      } else {
        job.pixels = out.pixels.get();
        PageWarmer warmer(job.pixels, std::size_t{job.width} * job.height * 4);
        job.warmer = &warmer;
        step = run_png(png, info, &job, rows, false);
      }
    }
    switch (step) {
      case Step::decoded:
        out.width = static_cast<int>(job.width);
        out.height = static_cast<int>(job.height);
        out.file_channels = job.channels;
        result = DecodeResult::decoded;
        break;
      case Step::too_large:
        result = DecodeResult::too_large;
        break;
      default:
        result = job.read.out_of_memory ? DecodeResult::no_memory
                 : job.read.ran_out     ? DecodeResult::incomplete
                                        : DecodeResult::unreadable;
        break;
    }
  }
  stb_free(rows);
  png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  return result;
}

}  // namespace image
