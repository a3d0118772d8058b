// Decoding under the memory limit its header sets: genuine images of the
// costliest kinds still decode, data that inflates far past its header is
// stopped early and small, and no limit outlives its call; what the writer
// writes every reader takes.
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <zlib.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>
#include <mutex>
#include <condition_variable>
#include <memory>
#include <utility>

#include "codec/decode_memory.h"
#include "codec/image_codec.h"
#include "codec/page_warmer.h"
#include "codec/parallel.h"
#include "image_files.h"

namespace {

using testing_images::Bytes;
using Rgba = std::array<int, 4>;

// Runs of 16 equal pixels: the file stays small, so its size cannot widen
// the limit that the image's own size must cover.
int value16(int x, int y, int c) { return (x / 16 * 2311 + y * 31 + c * 1000) & 0xffff; }

testing_images::RowMaker rgba16_rows(int width) {
  return [width](int y, Bytes& row) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) {
        const int v = value16(x, y, c);
        row[(x * 4 + c) * 2] = static_cast<unsigned char>(v >> 8);
        row[(x * 4 + c) * 2 + 1] = static_cast<unsigned char>(v);
      }
    }
  };
}

Rgba from16(int x, int y) {  // stb keeps the high byte
  return {value16(x, y, 0) >> 8, value16(x, y, 1) >> 8, value16(x, y, 2) >> 8,
          value16(x, y, 3) >> 8};
}

struct Genuine {
  const char* name;
  int width;
  int height;
  std::function<Bytes()> make;
  std::function<Rgba(int x, int y)> pixel;
};

const Genuine kGenuine[] = {
    {"8K RGBA, a flat colour a row", 7680, 4320,
     [] {
       return testing_images::build_png_by_rows(
           7680, 4320, 8, 6, false, [](int y, Bytes& row) {
             for (std::size_t i = 0; i < row.size(); i += 4) {
               row[i] = static_cast<unsigned char>(y);
               row[i + 1] = 90;
               row[i + 2] = static_cast<unsigned char>(y / 17);
               row[i + 3] = 200;
             }
           });
     },
     [](int, int y) { return Rgba{y & 255, 90, (y / 17) & 255, 200}; }},
    {"16-bit RGBA", 640, 480,
     [] { return testing_images::build_png_by_rows(640, 480, 16, 6, false, rgba16_rows(640)); },
     from16},
    // The costliest PNG: stb doubles its buffer for the passes' extra rows.
    {"16-bit RGBA interlaced", 2000, 1500,
     [] { return testing_images::build_png_by_rows(2000, 1500, 16, 6, true, rgba16_rows(2000)); },
     from16},
    {"8-bit RGB interlaced, passes cut short", 13, 6,
     [] {
       return testing_images::build_png_by_rows(13, 6, 8, 2, true, [](int y, Bytes& row) {
         for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<unsigned char>(i * 7 + y);
       });
     },
     [](int x, int y) {
       return Rgba{(x * 21 + y) & 255, (x * 21 + 7 + y) & 255, (x * 21 + 14 + y) & 255, 255};
     }},
    {"8K progressive JPEG", 7680, 4320,
     [] { return testing_images::build_progressive_jpeg(7680, 4320); },
     [](int, int) { return Rgba{128, 128, 128, 255}; }},
    // Its components are padded to whole 16-pixel MCUs: mostly padding.
    {"progressive JPEG one pixel wide", 1, 5000,
     [] { return testing_images::build_progressive_jpeg(1, 5000); },
     [](int, int) { return Rgba{128, 128, 128, 255}; }},
    // Index 2 is past the palette of two: the gray of its own value, never
    // bytes left over in the reader's table.
    {"top-down BMP, an index past its palette", 5, 3,
     [] {
       Bytes indices(15);
       for (int i = 0; i < 15; ++i) indices[i] = static_cast<unsigned char>(i % 3);
       return testing_images::build_bmp8(5, 3, {10, 20, 30, 0, 40, 50, 60, 0}, indices, true);
     },
     [](int x, int y) {
       const int i = (y * 5 + x) % 3;
       return i == 0 ? Rgba{30, 20, 10, 255} : i == 1 ? Rgba{60, 50, 40, 255} : Rgba{2, 2, 2, 255};
     }},
    {"TGA stored from the top right", 6, 4,
     [] {
       Bytes bgr(6 * 4 * 3);
       for (std::size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<unsigned char>(i * 5);
       return testing_images::build_tga_from_top_right(6, 4, bgr);
     },
     [](int x, int y) {
       const int at = (y * 6 + x) * 3;
       return Rgba{(at + 2) * 5 & 255, (at + 1) * 5 & 255, at * 5 & 255, 255};
     }},
};

TEST(ImageSizeGuard, RefusesEmptyNegativeAndAbsurdSizes) {
  EXPECT_TRUE(image::dimensions_fit(1, 1));
  EXPECT_TRUE(image::dimensions_fit(7680, 4320));
  EXPECT_FALSE(image::dimensions_fit(0, 10));
  EXPECT_FALSE(image::dimensions_fit(10, -1));
  EXPECT_FALSE(image::dimensions_fit(9000, 9000));
  EXPECT_FALSE(image::dimensions_fit(1 << 16, 1 << 16));  // int overflow
  EXPECT_FALSE(image::dimensions_fit(INT_MAX, INT_MAX));
}

TEST(DecodeLimit, GenuineImagesOfTheCostliestKindsDecode) {
  for (const Genuine& g : kGenuine) {
    SCOPED_TRACE(g.name);
    const Bytes file = g.make();
    image::DecodedImage image;
    ASSERT_EQ(image::decode_image(file.data(), file.size(), image),
              image::DecodeResult::decoded);
    ASSERT_EQ(image.width, g.width);
    ASSERT_EQ(image.height, g.height);
    int wrong = 0;
    for (std::size_t i = 0; i < image.pixel_count(); i += 997) {
      const int x = static_cast<int>(i % g.width);
      const int y = static_cast<int>(i / g.width);
      const Rgba want = g.pixel(x, y);
      for (int c = 0; c < 4; ++c) wrong += image.pixels.get()[i * 4 + c] != want[c];
    }
    EXPECT_EQ(wrong, 0);
  }
}

struct Refused {
  const char* name;
  std::function<Bytes()> make;
  image::DecodeResult result;
  const char* format;
};

// The file less its last `drop` bytes.
Bytes cut(Bytes file, std::size_t drop) {
  file.resize(file.size() - drop);
  return file;
}

Bytes text(const char* bytes, std::size_t size) { return Bytes(bytes, bytes + size); }

const Refused kRefused[] = {
    {"PNG cut short", [] { return cut(testing_images::build_png(40, 40, 8, 2, testing_images::noise(4800, 1)), 100); },
     image::DecodeResult::incomplete, "PNG"},
    {"JPEG cut short", [] { return cut(testing_images::build_progressive_jpeg(64, 64), 8); },
     image::DecodeResult::incomplete, "JPEG"},
    {"BMP cut short", [] { return cut(testing_images::build_bmp8(9, 9, Bytes(16, 7), Bytes(81, 1), false), 20); },
     image::DecodeResult::incomplete, "BMP"},
    {"TGA cut short", [] { return cut(testing_images::build_tga_from_top_right(9, 9, Bytes(243, 9)), 20); },
     image::DecodeResult::incomplete, "TGA"},
    // Within the pixel count, past libpng's limit of a million a side.
    {"PNG 1 x 2^26", [] { return testing_images::png_claiming(1, 1u << 26); }, image::DecodeResult::too_large, "PNG"},
    {"PNG 2^24 + 1 x 1", [] { return testing_images::png_claiming((1u << 24) + 1, 1); },
     image::DecodeResult::too_large, "PNG"},
    {"Apple CgBI PNG", [] {
       Bytes file = testing_images::build_png(4, 4, 8, 6, Bytes(64, 3));
       const Bytes cgbi = {0, 0, 0, 4, 'C', 'g', 'B', 'I', 0x50, 0, 0x20, 6, 0, 0, 0, 0};
       file.insert(file.begin() + 8, cgbi.begin(), cgbi.end());
       return file;
     }, image::DecodeResult::unsupported, "CgBI (Apple iPhone PNG)"},
    // stb reads these two bytes a sample but sizes its buffer for one.
    {"16-bit PGM", [] { return text("P5 2 2 65535\n\0\1\0\2\0\3\0\4", 21); },
     image::DecodeResult::unsupported, "PGM (16-bit)"},
    {"WebP", [] { return text("RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\0\0\0\x10\x07\x10\x11\x11\x88\x88\xfe\x07\0", 38); },
     image::DecodeResult::unsupported, "WebP"},
    {"TIFF", [] { return text("II*\0\x08\0\0\0\0\0", 10); }, image::DecodeResult::unsupported, "TIFF"},
};

// A colour JPEG of `rgb` (rows top to bottom) by libjpeg's own compressor,
// 4:4:4, progressive or not.
Bytes colour_jpeg(int width, int height, const Bytes& rgb, bool progressive) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(width);
  c.image_height = static_cast<JDIMENSION>(height);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    auto* row = const_cast<JSAMPROW>(&rgb[std::size_t{c.next_scanline} * width * 3]);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes file(out, out + size);
  std::free(out);
  return file;
}

// libjpeg's default decode straight to RGBA, the reading every viewer shows.
Bytes libjpeg_rgba(const Bytes& file) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr errors{};
  d.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&d);
  Bytes rgba(std::size_t{d.output_width} * d.output_height * 4);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &rgba[std::size_t{d.output_scanline} * d.output_width * 4];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return rgba;
}

// A progressive colour JPEG is decoded as packed RGB beside libjpeg's
// coefficients and widened in place, in blocks; the file is let go of once
// its scans are read, and only then. Either way the pixels are libjpeg's.
TEST(JpegDecode, ProgressiveColourComesOutAsLibjpegReadsItAndLetsGoOfTheFileOnce) {
  constexpr int kWidth = 333;  // 25641 pixels: blocks of 4096 and a rest
  constexpr int kHeight = 77;
  Bytes rgb = testing_images::noise(kWidth * kHeight * 3, 21);
  for (std::size_t i = 0; i < rgb.size(); ++i) {
    rgb[i] = static_cast<unsigned char>(rgb[i] % 32 + i % (kWidth * 3) / 5);
  }
  for (bool progressive : {true, false}) {
    SCOPED_TRACE(progressive);
    const Bytes file = colour_jpeg(kWidth, kHeight, rgb, progressive);
    int told = 0;
    image::DecodedImage image;
    ASSERT_EQ(image::decode_image(file.data(), file.size(), image, [&told] { ++told; }),
              image::DecodeResult::decoded);
    EXPECT_EQ(told, progressive ? 1 : 0);
    EXPECT_EQ(image.file_channels, 3);
    const Bytes expected = libjpeg_rgba(file);
    ASSERT_EQ(expected.size(), image.pixel_count() * 4);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), image.pixels.get()));
  }
}

TEST(DecodeRefusals, NameTheTrueReasonAndTheKind) {
  for (const Refused& r : kRefused) {
    SCOPED_TRACE(r.name);
    const Bytes file = r.make();
    image::DecodedImage image;
    EXPECT_EQ(image::decode_image(file.data(), file.size(), image), r.result);
    EXPECT_STREQ(image.format, r.format);
    EXPECT_FALSE(image.pixels);
  }
}

TEST(DecodeLimit, DataInflatingFarPastItsHeaderStopsEarlyAndSmall) {
  // 1000×1000 RGBA rows take 4 MB; this data inflates to 64 MiB. The rows
  // the header asks for are read and the rest is never inflated.
  const Bytes bomb = testing_images::png_inflating_to(1000, 1000, 64u << 20);
  image::DecodedImage image;
  image::DecodeMemoryLimit meter(SIZE_MAX);
  ASSERT_EQ(image::decode_image(bomb.data(), bomb.size(), image),
            image::DecodeResult::decoded);
  EXPECT_LT(meter.peak_bytes(), 8u << 20);
  EXPECT_EQ(image.pixels.get()[0], 0);
}

TEST(DecodeLimit, NoLimitOutlivesADecodeWhicheverWayItEnds) {
  const Bytes files[] = {
      testing_images::png_inflating_to(100, 100, 8u << 20),  // refused
      testing_images::png_claiming(9000, 9000),              // too large
      Bytes(200, 'x'),                                       // no header
      testing_images::build_png(9, 9, 8, 2, testing_images::noise(243, 1)),
  };
  for (const Bytes& file : files) {
    image::DecodedImage image;
    image::decode_image(file.data(), file.size(), image);
    // Far past any of these files' limits; untouched, so it costs nothing.
    void* block = image::stb_malloc(256u << 20);
    EXPECT_NE(block, nullptr);
    image::stb_free(block);
  }
}

// A PNG's bytes in one run, and the data of its IDAT chunks once each
// chunk's CRC is seen to hold.
Bytes file_of(const image::EncodedPng& png) {
  Bytes file;
  for (const image::Piece& piece : png.pieces) {
    file.insert(file.end(), piece.data, piece.data + piece.size);
  }
  EXPECT_EQ(file.size(), png.size);
  return file;
}

Bytes idat_of(const Bytes& file) {
  Bytes idat;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::size_t length = std::size_t{file[at]} << 24 | file[at + 1] << 16 |
                               file[at + 2] << 8 | file[at + 3];
    if (at + 12 + length > file.size()) {
      ADD_FAILURE() << "chunk past the end";
      break;
    }
    const unsigned char* end = &file[at + 8 + length];
    EXPECT_EQ(crc32(0, &file[at + 4], static_cast<uInt>(length + 4)),
              uLong{end[0]} << 24 | end[1] << 16 | end[2] << 8 | end[3]);
    if (std::equal(&file[at + 4], &file[at + 8], "IDAT")) {
      idat.insert(idat.end(), &file[at + 8], end);
    }
    at += 12 + length;
  }
  return idat;
}

Bytes inflated(const Bytes& idat, std::size_t size) {
  Bytes rows(size + 1);
  uLongf rows_size = static_cast<uLongf>(rows.size());
  EXPECT_EQ(uncompress(rows.data(), &rows_size, idat.data(), static_cast<uLong>(idat.size())),
            Z_OK);
  rows.resize(rows_size);
  return rows;
}

// The rows are filtered on several threads by stb's own line filter; each
// filter, and stb's choice among them, must give the very rows stb writes.
TEST(RowFilters, TheWriterFiltersEveryRowAsStbImageWriteDoes) {
  constexpr int kWidth = 300;
  constexpr int kHeight = 900;  // rows enough for several threads
  Bytes rgba = testing_images::noise(kWidth * kHeight * 4, 3);
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    const std::size_t y = i / (kWidth * 4);
    if (y % 3 == 0) rgba[i] = static_cast<unsigned char>(i / 4 % 32 * 3 + y + rgba[i] % 4);
  }
  const std::size_t rows = (kWidth * 4 + 1) * kHeight;
  for (int filter = -1; filter <= 4; ++filter) {
    SCOPED_TRACE(filter);
    image::EncodedPng ours;
    ASSERT_TRUE(image::encode_png(rgba.data(), kWidth, kHeight,
                                  {filter, {1, Z_RLE, image::Deflater::zlib_slices}}, ours));
    Bytes stb_file;
    const auto collect = [](void* to, void* data, int size) {
      auto* bytes = static_cast<unsigned char*>(data);
      static_cast<Bytes*>(to)->insert(static_cast<Bytes*>(to)->end(), bytes, bytes + size);
    };
    stbi_write_force_png_filter = filter;
    const int written = stbi_write_png_to_func(collect, &stb_file, kWidth, kHeight, 4,
                                               rgba.data(), kWidth * 4);
    stbi_write_force_png_filter = -1;
    ASSERT_TRUE(written);
    EXPECT_EQ(inflated(idat_of(file_of(ours)), rows), inflated(idat_of(stb_file), rows));
  }
}

}  // namespace

// Every plan the tool writes with, at sizes whose rows end one or two stored
// blocks exactly, span many or fit in one: other readers check what stb_image skips
// (each chunk's CRC and the zlib stream's Adler-32), so zlib checks those.
TEST(EncodePlans, EveryPlanWritesAFileAnyReaderTakesWithTheSamePixels) {
  const image::PngPlan plans[] = {
      {0, {0, 0, image::Deflater::libdeflate}},  // stored, written directly
      {1, {6, 0, image::Deflater::libdeflate}},
      {-1, {1, Z_RLE, image::Deflater::zlib_slices}},
      {-1, {6, 0, image::Deflater::zlib_slices}},
  };
  const std::pair<int, int> sizes[] = {{1, 1}, {64, 255}, {64, 510}, {3, 7}, {700, 400},
                                       {1000, 700}};  // deflated in slices on two cores
  for (const auto& [width, height] : sizes) {
    Bytes rgba = testing_images::noise(static_cast<std::size_t>(width) * height * 4, 5);
    for (std::size_t i = 0; i < rgba.size(); i += 3) rgba[i] = static_cast<unsigned char>(i / 4096);
    for (const image::PngPlan& plan : plans) {
      SCOPED_TRACE(testing::Message() << width << "x" << height << " filter " << plan.filter
                                      << " level " << plan.deflate.level);
      image::EncodedPng png;
      ASSERT_TRUE(image::encode_png(rgba.data(), width, height, plan, png));
      const Bytes file = file_of(png);
      const std::size_t rows = (static_cast<std::size_t>(width) * 4 + 1) * height;
      EXPECT_EQ(inflated(idat_of(file), rows).size(), rows);
      image::DecodedImage back;
      ASSERT_EQ(image::decode_image(file.data(), file.size(), back), image::DecodeResult::decoded);
      EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), back.pixels.get()));
    }
  }
}

// A warmer writes into the very buffer a decoder fills, racing it: it must
// never write where the filler has been let in, whether the filler waits
// for it or outruns it, and it stops when it goes.
TEST(PageWarmer, NeverWritesWhereTheFillerHasBeen) {
  constexpr std::size_t kSize = 24u << 20;
  for (std::size_t step : {std::size_t{100}, std::size_t{5000}, std::size_t{1} << 20}) {
    SCOPED_TRACE(step);
    std::unique_ptr<unsigned char[]> block(new unsigned char[kSize]);  // fresh pages
    {
      image::PageWarmer warmer(block.get(), kSize);
      for (std::size_t at = 0; at < kSize; at += step) {
        const std::size_t end = std::min(at + step, kSize);
        warmer.reach(end);
        std::memset(block.get() + at, 0xA5, end - at);
      }
    }
    EXPECT_EQ(std::count(block.get(), block.get() + kSize, 0xA5), std::ptrdiff_t{kSize});
  }
  std::unique_ptr<unsigned char[]> large(new unsigned char[kSize * 4]);
  {
    image::PageWarmer warmer(large.get(), kSize * 4);
    warmer.reach(1);
    large[0] = 1;
  }
  EXPECT_EQ(large[0], 1);

  // With every helper busy (a one-core machine has none) a warmer does
  // nothing, and its filler is never kept waiting for it.
  std::mutex mutex;
  std::condition_variable release;
  bool released = false;
  std::vector<std::size_t> pending(image::worker_count());
  std::size_t busy = 0;
  while (busy < pending.size() && image::start_alongside([&] {
           std::unique_lock<std::mutex> hold(mutex);
           release.wait(hold, [&] { return released; });
         }, &pending[busy])) {
    ++busy;
  }
  EXPECT_EQ(busy + 1, image::worker_count());
  {
    image::PageWarmer warmer(large.get(), kSize * 4);
    warmer.reach(kSize * 4);
  }
  {
    std::lock_guard<std::mutex> hold(mutex);
    released = true;
  }
  release.notify_all();
  for (std::size_t i = 0; i < busy; ++i) image::wait_alongside(&pending[i]);
}

// The widened write's rows serve the final write but for their alpha: the
// file must be the one filtering anew would write, and rows kept for
// another filter or size must not be taken.
TEST(EncodePlans, RowsKeptFromOneWriteServeTheNextWithOnlyTheAlphaChanged) {
  constexpr int kWidth = 333;
  constexpr int kHeight = 200;
  Bytes rgba = testing_images::noise(kWidth * kHeight * 4, 11);
  const auto set_alpha = [&](unsigned char alpha) {
    for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = alpha;
  };
  const image::PngPlan sub{1, {1, 0, image::Deflater::libdeflate}};
  const image::PngPlan paeth{4, {1, Z_RLE, image::Deflater::zlib_slices}};
  const struct {
    image::PngPlan first;
    image::PngPlan then;
    int then_width;
  } cases[] = {{sub, sub, kWidth}, {sub, paeth, kWidth}, {paeth, sub, kWidth},
               {sub, sub, kWidth - 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first.filter << " then " << c.then.filter);
    image::KeptRows kept;
    set_alpha(255);
    image::EncodedPng widened;
    ASSERT_TRUE(image::encode_png(rgba.data(), kWidth, kHeight, c.first, widened, {}, &kept));
    set_alpha(77);
    image::EncodedPng from_kept;
    image::EncodedPng fresh;
    ASSERT_TRUE(image::encode_png(rgba.data(), c.then_width, kHeight, c.then, from_kept, {},
                                  &kept));
    ASSERT_TRUE(image::encode_png(rgba.data(), c.then_width, kHeight, c.then, fresh));
    EXPECT_EQ(file_of(from_kept), file_of(fresh));
  }
}

// The transform asks for blocks of the image's size again and again; a
// freed one must serve the next, and grow or shrink in place within it.
TEST(DecodeMemory, AFreedLargeBlockServesTheNextRequestOfItsSize) {
  if (image::blocks_are_exact()) GTEST_SKIP() << "AddressSanitizer: no block is kept";
  void* first = image::stb_malloc(6u << 20);
  ASSERT_NE(first, nullptr);
  static_cast<unsigned char*>(first)[(5u << 20) - 1] = 42;
  image::stb_free(first);
  void* again = image::stb_malloc(5u << 20);
  EXPECT_EQ(again, first);
  EXPECT_EQ(image::stb_realloc(again, 6u << 20), first);
  EXPECT_EQ(static_cast<unsigned char*>(first)[(5u << 20) - 1], 42);
  image::stb_free(again);
}

// Under AddressSanitizer a decoder's one byte past its block, or its write
// to a large block it gave back, must be seen: no slack, no kept block.
TEST(DecodeMemory, UnderAddressSanitizerOverrunsAndReusesAreCaught) {
  if (!image::blocks_are_exact()) GTEST_SKIP() << "only under AddressSanitizer";
  constexpr std::size_t kSize = (2u << 20) + 3;
  EXPECT_DEATH(
      {
        volatile unsigned char* block = static_cast<unsigned char*>(image::stb_malloc(kSize));
        block[kSize] = 1;
      },
      "heap-buffer-overflow");
  EXPECT_DEATH(
      {
        void* shrunk = image::stb_realloc(image::stb_malloc(kSize), kSize - 1);
        static_cast<volatile unsigned char*>(shrunk)[kSize - 1] = 1;
      },
      "heap-buffer-overflow");
  EXPECT_DEATH(
      {
        volatile unsigned char* block = static_cast<unsigned char*>(image::stb_malloc(kSize));
        image::stb_free(const_cast<unsigned char*>(block));
        block[0] = 1;
      },
      "heap-use-after-free");
}
