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
using testing_images::colour_jpeg;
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

// A string literal's bytes, its closing NUL left out.
template <std::size_t N>
Bytes text(const char (&bytes)[N]) {
  return Bytes(bytes, bytes + N - 1);
}

// A progressive 8192×8192 gray JPEG whose `scans` scans hold no data: a DC
// scan, then one AC scan again and again.
Bytes jpeg_of_empty_scans(int scans) {
  Bytes file = {0xff, 0xd8};
  const auto segment = [&file](unsigned char marker, const Bytes& body) {
    const std::size_t length = body.size() + 2;
    file.insert(file.end(), {0xff, marker, static_cast<unsigned char>(length >> 8),
                             static_cast<unsigned char>(length)});
    file.insert(file.end(), body.begin(), body.end());
  };
  Bytes quantisers(65, 1);
  quantisers[0] = 0;
  segment(0xdb, quantisers);
  segment(0xc2, {8, 0x20, 0, 0x20, 0, 1, 1, 0x11, 0});
  Bytes huffman(18, 0);  // one code, one bit long, for symbol 0
  huffman[1] = 1;
  segment(0xc4, huffman);
  huffman[0] = 0x10;
  segment(0xc4, huffman);
  for (int i = 0; i < scans; ++i) {
    const unsigned char first = i == 0 ? 0 : 1;
    const unsigned char last = i == 0 ? 0 : 63;
    segment(0xda, {1, 1, 0, first, last, 0});
  }
  file.insert(file.end(), {0xff, 0xd9});
  return file;
}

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
    {"16-bit PGM", [] { return text("P5 2 2 65535\n\0\1\0\2\0\3\0\4"); },
     image::DecodeResult::unsupported, "PGM (16-bit)"},
    {"WebP", [] { return text("RIFF\x1a\0\0\0WEBPVP8L\x0d\0\0\0\x2f\0\0\0\x10\x07\x10\x11\x11\x88\x88\xfe\x07\0"); },
     image::DecodeResult::unsupported, "WebP"},
    {"TIFF", [] { return text("II*\0\x08\0\0\0\0\0"); }, image::DecodeResult::unsupported, "TIFF"},
    // stb gives uninitialised stack bytes for pixels past the end.
    {"HDR header with no pixels", [] { return text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n"); },
     image::DecodeResult::incomplete, "HDR"},
    // stb takes 1.25 GiB first, then loops for ever on the zeros it reads.
    {"HDR 8192 x 8192 cut in its first scanline",
     [] { return text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8192 +X 8192\n\x02\x02\x20\0\xff@"); },
     image::DecodeResult::incomplete, "HDR"},
    // stb reads zeros past the end: index 0 for the rest of the picture.
    {"GIF cut in its image data", [] {
       return text("GIF89a\x04\0\x02\0\x81\0\0\xff\xff\xff\xc8\0\0\0x\0\0\0Z,\0\0\0\0\x04\0\x02\0\0\x02\x07\x0c");
     }, image::DecodeResult::incomplete, "GIF"},
    // Each scan costs a pass over 2^26 pixels: 999 of them took 11 s.
    {"JPEG of 999 empty scans", [] { return jpeg_of_empty_scans(999); },
     image::DecodeResult::unreadable, "JPEG"},
};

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

struct Shown {
  const char* name;
  Bytes file;
  int width;
  int height;
  std::vector<int> rgba;  // Pillow's Image.open(f).convert('RGBA')
};

// Where stb reads a file otherwise than the common viewers, the pixels are
// Pillow's, colours under full transparency included.
TEST(DecodeAsPillow, FilesStbReadsOtherwiseComeOutAsPillowShowsThem) {
  const Shown cases[] = {
      // stb takes the colours off a white matte, overflowing a byte where
      // the colour is darker than the matte allows (undefined behaviour).
      {"PSD, dark colours under partial alpha",
       text("8BPS\0\1\0\0\0\0\0\0\0\x04\0\0\0\x02\0\0\0\x02\0\x08\0\x03\0\0\0\0\0\0\0\0\0\0\0\0"
            "\0\x01\0\x03\0\x03\0\x03\0\x03\0\x03\0\x03\0\x03\0\x03"
            "\x01\0\x0a\x01\xfa\x80\x01\0\xc8\x01\x05@\x01\0\x1e\x01<\xff\x01\x80\x01\x01\xfe\0"),
       2, 2, {0, 0, 0, 128, 10, 200, 30, 1, 250, 5, 60, 254, 128, 64, 255, 0}},
      // Transparent index 0 stores white; stb gives black.
      {"GIF, transparent pixels of a stored colour",
       text("GIF89a\x04\0\x02\0\x81\0\0\xff\xff\xff\xc8\0\0\0x\0\0\0Z!\xf9\x04\x01\0\0\0\0,\0\0\0\0"
            "\x04\0\x02\0\0\x02\x07\x04" "Cq\x04\xc1\x30\x05\0;"),
       4, 2, {255, 255, 255, 0, 200, 0, 0, 255, 0, 120, 0, 255, 0, 0, 90, 255,
              255, 255, 255, 0, 255, 255, 255, 0, 200, 0, 0, 255, 200, 0, 0, 255}},
      // A 4 x 2 frame at (1, 1) of a 6 x 3 screen, transparent index 2.
      {"GIF, a frame smaller than its screen",
       text("GIF89a\x06\0\x03\0\x81\0\0\xff\xff\xff\xc8\0\0\0x\0\0\0Z!\xf9\x04\x01\0\0\x02\0,\x01\0\x01\0"
            "\x04\0\x02\0\0\x02\x07\x04" "Cq\x04\xc1\x30\x05\0;"),
       6, 3, {0, 120, 0, 0, 0, 120, 0, 0,   0, 120, 0, 0, 0, 120, 0, 0,     0, 120, 0, 0, 0, 120, 0, 0,
              0, 120, 0, 0, 255, 255, 255, 255, 200, 0, 0, 255, 0, 120, 0, 0, 0, 0, 90, 255, 0, 120, 0, 0,
              0, 120, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 200, 0, 0, 255, 200, 0, 0, 255, 0, 120, 0, 0}},
      // Samples of a maxval other than 255 are widened to it, rounded.
      {"PGM, maxval 15", text("P5 4 2 15\n\0\x01\x07\x08\x0e\x0f\x10\xff"), 4, 2,
       {0, 0, 0, 255, 17, 17, 17, 255, 119, 119, 119, 255, 136, 136, 136, 255,
        238, 238, 238, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}},
      {"PPM, maxval 55", text("P6 2 2 55\n\0\x01\x02\x1b\x1c\x36\x37\x38\x64\x0d)\xc8"), 2, 2,
       {0, 5, 9, 255, 125, 130, 250, 255, 255, 255, 255, 255, 60, 190, 255, 255}},
      // Three entries for indices 2 to 4: below them black, past them gray.
      {"TGA, a colour map from index 2",
       text("\0\x01\x01\x02\0\x03\0\x18\0\0\0\0\x08\0\x01\0\x08\x20"
            "\x0a\x14\x1e(2<FPZ\0\x01\x02\x03\x04\x05\x06\x07"),
       8, 1, {0, 0, 0, 255, 0, 0, 0, 255, 30, 20, 10, 255, 60, 50, 40, 255,
              90, 80, 70, 255, 5, 5, 5, 255, 6, 6, 6, 255, 7, 7, 7, 255}},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.name);
    image::DecodedImage image;
    ASSERT_EQ(image::decode_image(c.file.data(), c.file.size(), image), image::DecodeResult::decoded);
    ASSERT_EQ(image.width, c.width);
    ASSERT_EQ(image.height, c.height);
    const std::vector<int> ours(image.pixels.get(), image.pixels.get() + image.pixel_count() * 4);
    EXPECT_EQ(ours, c.rgba);
  }
}

// The scanline walk must take every layout stb reads: one picture stored
// as run-length scanlines (runs and dumps) and as flat pixels decodes alike.
TEST(DecodeHdr, RunLengthAndFlatScanlinesOfOnePictureDecodeAlike) {
  constexpr int kWidth = 9;
  constexpr int kHeight = 3;
  const auto rgbe = [](int x, int y, int c) {
    const int values[4] = {x * 20 + 1, y * 50 + 3, 200 - x * 10, 128 + y};
    return static_cast<unsigned char>(values[c]);
  };
  Bytes flat = text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 3 +X 9\n");
  Bytes runs = flat;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int c = 0; c < 4; ++c) flat.push_back(rgbe(x, y, c));
    }
    runs.insert(runs.end(), {2, 2, 0, kWidth});
    runs.push_back(kWidth);  // red: one dump of the row
    for (int x = 0; x < kWidth; ++x) runs.push_back(rgbe(x, y, 0));
    runs.insert(runs.end(), {128 + kWidth, rgbe(0, y, 1)});  // green: one run
    for (int from : {0, 5}) {  // blue: two dumps
      const int count = from == 0 ? 5 : kWidth - 5;
      runs.push_back(static_cast<unsigned char>(count));
      for (int x = from; x < from + count; ++x) runs.push_back(rgbe(x, y, 2));
    }
    runs.insert(runs.end(), {128 + 4, rgbe(0, y, 3), 128 + kWidth - 4, rgbe(0, y, 3)});
  }
  image::DecodedImage from_flat;
  image::DecodedImage from_runs;
  ASSERT_EQ(image::decode_image(flat.data(), flat.size(), from_flat), image::DecodeResult::decoded);
  ASSERT_EQ(image::decode_image(runs.data(), runs.size(), from_runs), image::DecodeResult::decoded);
  ASSERT_EQ(from_runs.pixel_count(), std::size_t{kWidth * kHeight});
  EXPECT_TRUE(std::equal(from_flat.pixels.get(), from_flat.pixels.get() + kWidth * kHeight * 4,
                         from_runs.pixels.get()));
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
