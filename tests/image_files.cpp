// Hand-built PNG chunks: length, type, body, CRC; IDAT is zlib data of the
// scanlines, each behind filter byte 0. A JPEG built marker by marker.
#include "image_files.h"

#include <zlib.h>

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <cstdlib>

#include <jpeglib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "codec/image_codec.h"

namespace testing_images {
namespace {

// Big-endian, the byte order of PNG lengths, fields and CRCs.
void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out.push_back(static_cast<unsigned char>(v >> shift));
  }
}

// The CRC covers type and body but not the length, hence the joined copy; an empty body, as for
// IEND, makes a 12-byte chunk.
void put_chunk(Bytes& out, const char* type, const Bytes& body) {
  put32(out, static_cast<std::uint32_t>(body.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put32(out, static_cast<std::uint32_t>(
                 crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// Signature and IHDR come to 8 + 4 + 4 + 13 + 4 = 33 bytes, the offset used below for what follows
// IHDR. The last header byte is the interlace method, 0 or 1.
Bytes png_start(std::uint32_t width, std::uint32_t height, int bit_depth,
                int colour_type, bool interlaced = false) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Bytes header;
  put32(header, width);
  put32(header, height);
  header.insert(header.end(), {static_cast<unsigned char>(bit_depth),
                               static_cast<unsigned char>(colour_type), 0, 0,
                               static_cast<unsigned char>(interlaced)});
  put_chunk(out, "IHDR", header);
  return out;
}

// zlib data made from pieces as they come.
class Deflater {
 public:
  Deflater() { deflateInit(&z_, 1); }
  ~Deflater() { deflateEnd(&z_); }
  // The z_stream holds deflate's own state, ended once in the destructor, so copies are barred.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  void add(const unsigned char* data, std::size_t size) {
    run(data, size, Z_NO_FLUSH);
  }
  // Ends the stream and hands over all output; out_ is moved from, so this is called once, last.
  Bytes finish() {
    run(nullptr, 0, Z_FINISH);
    return std::move(out_);
  }

 private:
  // A full buffer may mean deflate has more to give, so the loop repeats until one is left partly
  // empty: then Z_NO_FLUSH has taken all input, and Z_FINISH has written the stream's end.
  void run(const unsigned char* data, std::size_t size, int flush) {
    z_.next_in = const_cast<unsigned char*>(data);
    z_.avail_in = static_cast<uInt>(size);
    unsigned char buffer[1 << 16];
    do {
      z_.next_out = buffer;
      z_.avail_out = sizeof buffer;
      deflate(&z_, flush);
      out_.insert(out_.end(), buffer, buffer + (sizeof buffer - z_.avail_out));
    } while (z_.avail_out == 0);
  }
  z_stream z_{};
  Bytes out_;
};

// The whole zlib stream goes in one IDAT, so every file built this way ends in the 12-byte IEND
// that animated() cuts off.
void put_image_data(Bytes& out, const Bytes& packed) {
  put_chunk(out, "IDAT", packed);
  put_chunk(out, "IEND", {});
}

// PNG colour types 2 RGB, 4 gray with alpha, 6 RGBA; gray (0) and palette (3) have one sample a
// pixel.
int channels_of(int colour_type) {
  switch (colour_type) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 1;
  }
}

std::uint32_t get32(const Bytes& b, std::size_t at) {
  return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
         (std::uint32_t{b[at + 2]} << 8) | b[at + 3];
}

}  // namespace

// Each scanline is filter byte 0 then the row row_at fills for y; a row holds (width·bits + 7)/8
// bytes, so 3 pixels of 1-bit gray take 1 byte and 3 of 8-bit RGBA take 12.
Bytes build_png_by_rows(int width, int height, int bit_depth, int colour_type,
                        bool interlaced, const RowMaker& row_at) {
  Bytes out = png_start(static_cast<std::uint32_t>(width),
                        static_cast<std::uint32_t>(height), bit_depth,
                        colour_type, interlaced);

  const int pixel_bits = bit_depth * channels_of(colour_type);
  Bytes row((static_cast<std::size_t>(width) * pixel_bits + 7) / 8);
  Deflater data;
  const unsigned char filter = 0;
  if (!interlaced) {
    for (int y = 0; y < height; ++y) {
      row_at(y, row);
      data.add(&filter, 1);
      data.add(row.data(), row.size());
    }
  } else {
    // Adam7: each pass takes every dx-th pixel from x0 on every dy-th row
    // from y0; a pass with no pixels has no rows at all.
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8},
                              {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2},
                              {0, 1, 1, 2}};
    // Pixels are copied here in whole bytes, so the interlaced path expects a multiple of 8 bits a
    // pixel.
    const std::size_t pixel_bytes = static_cast<std::size_t>(pixel_bits / 8);
    for (const auto& p : passes) {
      // For width 4 and height 1, passes 1, 4 and 6 start at columns 0, 2 and 1 and are written;
      // pass 2 starts at column 4 and is skipped, and passes 3, 5 and 7 start below row 0, so they
      // give no rows.
      if (p[0] >= width) continue;
      for (int y = p[1]; y < height; y += p[3]) {
        row_at(y, row);
        data.add(&filter, 1);
        for (int x = p[0]; x < width; x += p[2]) {
          data.add(row.data() + x * pixel_bytes, pixel_bytes);
        }
      }
    }
  }
  put_image_data(out, data.finish());
  return out;
}

// `rows` holds every scanline back to back, top first, row.size() bytes each and no filter bytes.
Bytes build_png(int width, int height, int bit_depth, int colour_type,
                const Bytes& rows, const Bytes& palette,
                const Bytes& transparency) {
  Bytes out = build_png_by_rows(
      width, height, bit_depth, colour_type, false, [&](int y, Bytes& row) {
        std::copy_n(rows.begin() + static_cast<long>(row.size() * y),
                    row.size(), row.begin());
      });
  // PLTE and tRNS go between IHDR and IDAT.
  Bytes extra;
  if (!palette.empty()) put_chunk(extra, "PLTE", palette);
  if (!transparency.empty()) put_chunk(extra, "tRNS", transparency);
  out.insert(out.begin() + 33, extra.begin(), extra.end());
  return out;
}

// A header naming width × height over zlib data that inflates to only 64 zero bytes.
Bytes png_claiming(std::uint32_t width, std::uint32_t height) {
  return png_inflating_to(width, height, 64);
}

// Zeros read as filter byte 0 and zero samples, so `inflated` equal to (1 + 4·width)·height makes
// a whole transparent black image. They are fed 1 MiB at a time, so a huge size needs no buffer of
// its own.
Bytes png_inflating_to(std::uint32_t width, std::uint32_t height,
                       std::size_t inflated) {
  Bytes out = png_start(width, height, 8, 6);
  const Bytes zeros(1 << 20, 0);
  Deflater data;
  for (std::size_t left = inflated; left > 0;) {
    const std::size_t piece = std::min(left, zeros.size());
    data.add(zeros.data(), piece);
    left -= piece;
  }
  put_image_data(out, data.finish());
  return out;
}

namespace {

void put16(Bytes& out, int v) {
  out.push_back(static_cast<unsigned char>(v >> 8));
  out.push_back(static_cast<unsigned char>(v));
}

// The length counts its own two bytes and the body, not the marker.
void put_segment(Bytes& out, unsigned char marker, const Bytes& body) {
  out.insert(out.end(), {0xff, marker});
  put16(out, static_cast<int>(body.size()) + 2);
  out.insert(out.end(), body.begin(), body.end());
}

// Entropy-coded data of `bits` zero bits, the last byte padded with ones.
void put_zero_bits(Bytes& out, std::size_t bits) {
  // For 6 bits this is one byte, 0xff >> 6 = 0x03: six zeros, then two ones. No byte written is
  // 0xFF, so none needs a stuffed zero.
  out.insert(out.end(), bits / 8, 0);
  if (bits % 8 != 0) out.push_back(static_cast<unsigned char>(0xff >> bits % 8));
}

int blocks(int pixels, int block) { return (pixels + block - 1) / block; }

}  // namespace

Bytes build_progressive_jpeg(int width, int height) {
  Bytes out = {0xff, 0xd8};
  Bytes quantisers(65, 1);
  quantisers[0] = 0;
  put_segment(out, 0xdb, quantisers);
  Bytes frame = {8};
  put16(frame, height);
  put16(frame, width);
  // Y sampled 2×2, Cb and Cr 1×1, all on quantiser 0.
  frame.insert(frame.end(), {3, 1, 0x22, 0, 2, 0x11, 0, 3, 0x11, 0});
  put_segment(out, 0xc2, frame);
  // One code, "0", in each table: a DC difference of 0, and end of block.
  Bytes tables;
  // Class 0 is the DC table and 0x10 the AC table, both id 0, each with one code of length 1
  // standing for symbol 0.
  for (const unsigned char table_class : {0x00, 0x10}) {
    tables.push_back(table_class);
    Bytes counts(16, 0);
    counts[0] = 1;
    tables.insert(tables.end(), counts.begin(), counts.end());
    tables.push_back(0);
  }
  put_segment(out, 0xc4, tables);
  // DC of all three, interleaved: 4 Y blocks and one of each chroma an MCU.
  put_segment(out, 0xda, {3, 1, 0, 2, 0, 3, 0, 0, 0, 0});
  // A DC difference of 0 costs one bit a block: for 20 × 10, 2 × 1 MCUs × 6 blocks = 12 bits, a
  // zero byte and 0x0F.
  put_zero_bits(out, static_cast<std::size_t>(blocks(width, 16)) *
                         blocks(height, 16) * 6);
  // AC coefficients 1..63 of one component a scan, one end of block each.
  for (unsigned char component = 1; component <= 3; ++component) {
    // A lone component is coded on its own grid, Y at full size and chroma at half: for 20 × 10, Y
    // is 3 × 2 blocks and each chroma 2 × 1.
    const int side = component == 1 ? 1 : 2;
    put_segment(out, 0xda, {1, component, 0, 1, 63, 0});
    put_zero_bits(out, static_cast<std::size_t>(
                           blocks(blocks(width, side), 8)) *
                           blocks(blocks(height, side), 8));
  }
  out.insert(out.end(), {0xff, 0xd9});
  return out;
}

// A 14-byte file header and a 40-byte info header make 54, then 4 bytes a palette entry, then rows
// padded to a multiple of 4, so width 5 gives a stride of 8. `indices` is top row first, and a
// negative height marks a top-down file.
Bytes build_bmp8(int width, int height, const Bytes& palette, const Bytes& indices,
                 bool top_down) {
  const int stride = (width + 3) / 4 * 4;
  const auto offset = static_cast<std::uint32_t>(54 + palette.size());
  Bytes out(offset + static_cast<std::size_t>(stride) * height, 0);
  const auto put = [&out](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<unsigned char>(v >> (8 * i));
  };
  out[0] = 'B';
  out[1] = 'M';
  put(2, static_cast<std::uint32_t>(out.size()), 4);
  put(10, offset, 4);
  put(14, 40, 4);
  put(18, static_cast<std::uint32_t>(width), 4);
  put(22, static_cast<std::uint32_t>(top_down ? -height : height), 4);
  put(26, 1, 2);
  put(28, 8, 2);
  put(46, static_cast<std::uint32_t>(palette.size() / 4), 4);
  std::copy(palette.begin(), palette.end(), out.begin() + 54);
  for (int y = 0; y < height; ++y) {
    const int stored = top_down ? y : height - 1 - y;
    std::copy_n(indices.begin() + static_cast<std::ptrdiff_t>(y) * width, width,
                out.begin() + offset + static_cast<std::ptrdiff_t>(stored) * stride);
  }
  return out;
}

// Descriptor bits 4 and 5 put the origin at top right, so each row of the top-left-first `bgr` is
// written right to left; a reader that honours the origin gets `bgr` back.
Bytes build_tga_from_top_right(int width, int height, const Bytes& bgr) {
  Bytes out(18, 0);
  out[2] = 2;  // uncompressed true colour
  out[12] = static_cast<unsigned char>(width);
  out[13] = static_cast<unsigned char>(width >> 8);
  out[14] = static_cast<unsigned char>(height);
  out[15] = static_cast<unsigned char>(height >> 8);
  out[16] = 24;
  out[17] = 0x30;  // top, right
  for (int y = 0; y < height; ++y) {
    for (int x = width - 1; x >= 0; --x) {
      const auto at = bgr.begin() + (static_cast<std::ptrdiff_t>(y) * width + x) * 3;
      out.insert(out.end(), at, at + 3);
    }
  }
  return out;
}

// Anything shorter than the 33 bytes through IHDR, or lacking the signature or the IHDR type,
// gives the default header with is_png false; no CRC is checked.
PngHeader read_png_header(const Bytes& file) {
  PngHeader h;
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (file.size() < 33 || !std::equal(signature.begin(), signature.end(),
                                      file.begin()) ||
      std::string(file.begin() + 12, file.begin() + 16) != "IHDR") {
    return h;
  }
  h.is_png = true;
  h.width = get32(file, 16);
  h.height = get32(file, 20);
  h.bit_depth = file[24];
  h.colour_type = file[25];
  return h;
}

// Rebuilds the edited pixels as 8-bit RGBA with filter 0; from the original only tEXt chunks
// survive, placed right after IHDR. A file that doesn't decode gives empty bytes.
Bytes edited_keeping_text(const Bytes& png,
                          const std::function<void(int width, Bytes& rgba)>& edit) {
  image::DecodedImage decoded;
  if (image::decode_image(png.data(), png.size(), decoded) !=
      image::DecodeResult::decoded) {
    return {};
  }
  Bytes rgba(decoded.pixels.get(), decoded.pixels.get() + decoded.pixel_count() * 4);
  edit(decoded.width, rgba);
  const Bytes plain = build_png(decoded.width, decoded.height, 8, 6, rgba);
  Bytes text;
  // Walks chunks from after the signature, 12 bytes plus the stated length each, stopping once
  // fewer than 12 bytes remain.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::size_t size = 12 + get32(png, at);
    if (std::equal(&png[at + 4], &png[at + 8], "tEXt")) {
      text.insert(text.end(), &png[at], &png[at] + size);
    }
    at += size;
  }
  Bytes out(plain.begin(), plain.begin() + 33);  // signature and IHDR
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), plain.begin() + 33, plain.end());
  return out;
}

// Puts acTL after IHDR and keeps the original chunks up to IEND, then adds an fcTL and an fdAT
// with sequence numbers 1 and 2 over the whole canvas; `png` must end in the 12-byte IEND.
Bytes animated(const Bytes& png) {
  const std::uint32_t width = get32(png, 16), height = get32(png, 20);
  Bytes control;  // two frames, played once
  put32(control, 2);
  put32(control, 1);
  Bytes out(png.begin(), png.begin() + 33);
  put_chunk(out, "acTL", control);
  const std::size_t end = png.size() - 12;  // IEND
  out.insert(out.end(), png.begin() + 33, png.begin() + end);
  Bytes frame;
  put32(frame, 1);  // sequence number
  put32(frame, width);
  put32(frame, height);
  put32(frame, 0);
  put32(frame, 0);
  frame.insert(frame.end(), {0, 1, 0, 10, 0, 0});  // 1/10 s, no disposal
  put_chunk(out, "fcTL", frame);
  Bytes data;
  put32(data, 2);
  Deflater deflater;
  // Bits a pixel come from IHDR's bit depth and colour type; each row is filter byte 0 and zeros,
  // so the frame is all zero samples.
  const std::size_t bits = channels_of(png[25]) * std::size_t{png[24]};
  const Bytes row(1 + (width * bits + 7) / 8, 0);
  for (std::uint32_t y = 0; y < height; ++y) deflater.add(row.data(), row.size());
  const Bytes packed = deflater.finish();
  data.insert(data.end(), packed.begin(), packed.end());
  put_chunk(out, "fdAT", data);
  out.insert(out.end(), png.begin() + end, png.end());
  return out;
}

Bytes read_file(const std::string& path) {
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const Bytes& bytes) {
  std::ofstream(std::filesystem::u8path(path), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Left with no pixels when the file doesn't decode.
Rgba decode(const std::string& path) {
  Rgba image;
  const Bytes file = read_file(path);
  image::DecodedImage decoded;
  if (image::decode_image(file.data(), file.size(), decoded) == image::DecodeResult::decoded) {
    image.width = decoded.width;
    image.height = decoded.height;
    image.file_channels = decoded.file_channels;
    image.pixels.assign(decoded.pixels.get(), decoded.pixels.get() + decoded.pixel_count() * 4);
  }
  return image;
}

// xorshift32 with shifts 13, 17 and 5 from a state spread from the seed; each step gives its top
// byte, so a seed always yields the same bytes.
Bytes noise(std::size_t size, std::uint32_t seed) {
  Bytes out(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<unsigned char>(x >> 24);
  }
  return out;
}

// Every component is sampled 1×1; `rgb` is top row first, 3 bytes a pixel. The memory buffer
// libjpeg fills is copied out and then released with free.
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

}  // namespace testing_images
