// The one entry of decoding: the first bytes name the file's kind, and the
// kind picks its decoder. Kinds no decoder here reads are named, so the
// user hears that the file is fine but not taken.
#include <climits>
#include <cstdint>
#include <cstring>

#include "codec/decode_memory.h"
#include "codec/decoders.h"
#include "codec/image_codec.h"
#include "codec/image_header.h"

namespace image {
namespace {

enum class Reader { png, jpeg, stb, none };

struct Signature {
  std::size_t offset;
  const char* bytes;
  std::size_t length;
  const char* format;
  Reader reader;
};

// Kinds by their magic bytes. TGA has none: whatever no row names is
// offered to stb, which tells a TGA header from anything else.
const Signature kSignatures[] = {
    {0, "\x89PNG\r\n\x1a\n", 8, "PNG", Reader::png},
    {0, "\xff\xd8\xff", 3, "JPEG", Reader::jpeg},
    {0, "GIF87a", 6, "GIF", Reader::stb},
    {0, "GIF89a", 6, "GIF", Reader::stb},
    {0, "BM", 2, "BMP", Reader::stb},
    {0, "8BPS", 4, "PSD", Reader::stb},
    {0, "\x53\x80\xf6\x34", 4, "PIC", Reader::stb},
    {0, "P5", 2, "PGM", Reader::stb},
    {0, "P6", 2, "PPM", Reader::stb},
    {0, "#?RADIANCE", 10, "HDR", Reader::stb},
    {0, "#?RGBE", 6, "HDR", Reader::stb},
    {8, "WEBP", 4, "WebP", Reader::none},
    {0, "II*\0", 4, "TIFF", Reader::none},
    {0, "MM\0*", 4, "TIFF", Reader::none},
    {0, "II+\0", 4, "BigTIFF", Reader::none},
    {0, "MM\0+", 4, "BigTIFF", Reader::none},
    {0, "\x28\0\0\0", 4, "DIB", Reader::none},
    {4, "\x11\xaf", 2, "FLI", Reader::none},
    {4, "\x12\xaf", 2, "FLC", Reader::none},
    {0, "Image type:", 11, "IM", Reader::none},
    {0, "DanM", 4, "MSP", Reader::none},
    {0, "LinS", 4, "MSP", Reader::none},
    {2048, "PCD_IPI", 7, "PhotoCD", Reader::none},
    {0, "\x80\xe8\0\0", 4, "PIXAR", Reader::none},
    {0, "#define", 7, "XBM", Reader::none},
    {0, "FTEX", 4, "FTEX", Reader::none},
    {20, "GIMP", 4, "GIMP brush", Reader::none},
    {0, "\0\0\1\0", 4, "ICO", Reader::none},
    {0, "\0\0\2\0", 4, "CUR", Reader::none},
    {0, "\0\0\0\x0cjP  \r\n\x87\n", 12, "JPEG 2000", Reader::none},
    {0, "\xff\x4f\xff\x51", 4, "JPEG 2000", Reader::none},
    {0, "\xff\x0a", 2, "JPEG XL", Reader::none},
    {0, "\0\0\0\x0cJXL \r\n\x87\n", 12, "JPEG XL", Reader::none},
    {4, "ftypavif", 8, "AVIF", Reader::none},
    {4, "ftypheic", 8, "HEIF", Reader::none},
    {4, "ftypmif1", 8, "HEIF", Reader::none},
    {0, "P1", 2, "PBM (plain text)", Reader::none},
    {0, "P2", 2, "PGM (plain text)", Reader::none},
    {0, "P3", 2, "PPM (plain text)", Reader::none},
    {0, "P4", 2, "PBM", Reader::none},
    {0, "P7", 2, "PAM", Reader::none},
    {0, "Pf", 2, "PFM", Reader::none},
    {0, "PF", 2, "PFM", Reader::none},
    {0, "DDS ", 4, "DDS", Reader::none},
    {0, "icns", 4, "ICNS", Reader::none},
    {0, "qoif", 4, "QOI", Reader::none},
    {0, "gimp xcf", 8, "XCF", Reader::none},
    {0, "\x01\xda", 2, "SGI", Reader::none},
    {0, "\x59\xa6\x6a\x95", 4, "Sun Raster", Reader::none},
    {0, "BLP1", 4, "BLP", Reader::none},
    {0, "BLP2", 4, "BLP", Reader::none},
    {0, "\xb1\x68\xde\x3a", 4, "DCX", Reader::none},
    {0, "/* XPM */", 9, "XPM", Reader::none},
    {0, "%!PS", 4, "EPS", Reader::none},
    {0, "\xc5\xd0\xd3\xc6", 4, "EPS", Reader::none},
    {0, "%PDF", 4, "PDF", Reader::none},
    {0, "\xd7\xcd\xc6\x9a", 4, "WMF", Reader::none},
    {0, "FORM", 4, "IFF", Reader::none},
    {0, "SIMPLE", 6, "FITS", Reader::none},
    {0, "\x76\x2f\x31\x01", 4, "OpenEXR", Reader::none},
    {0, "\0\0\0\x0cjP\x1a\x1a", 8, "JPEG 2000", Reader::none},
};

const Signature* kind_of(const unsigned char* data, std::size_t size) {
  for (const Signature& s : kSignatures) {
    if (size >= s.offset + s.length &&
        std::memcmp(data + s.offset, s.bytes, s.length) == 0) {
      if (s.offset == 8 && std::memcmp(data, "RIFF", 4) != 0) continue;
      // An uncompressed TGA may start as a cursor does; a cursor or an icon
      // holds at least one picture.
      if (s.bytes[0] == 0 && s.length == 4 && (size < 6 || (data[4] | data[5]) == 0)) {
        continue;
      }
      return &s;
    }
  }
  return nullptr;
}

// PCX has a maker byte and a version, never a magic string.
bool looks_like_pcx(const unsigned char* data, std::size_t size) {
  return size >= 2 && data[0] == 0x0a && data[1] <= 5 && data[1] != 1;
}

// A decoder may stop at a header past its own limits, or at the end of a
// file that holds only a header; the user is owed "too large" for either.
bool claims_too_large(const unsigned char* data, std::size_t size) {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  return claimed_dimensions(data, size, width, height) && width != 0 && height != 0 &&
         !size_allowed(width, height);
}

}  // namespace

bool size_allowed(unsigned long width, unsigned long height) {
  return width <= kMaxSide && height <= kMaxSide &&
         dimensions_fit(static_cast<int>(width), static_cast<int>(height));
}

Pixels new_pixels(int width, int height) {
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
  return Pixels(static_cast<unsigned char*>(stb_malloc(bytes)));
}

DecodeResult decode_image(const unsigned char* data, std::size_t size,
                          DecodedImage& out,
                          const std::function<void()>& input_read) {
  out = DecodedImage{};
  // stb counts in int; a file that long is no skin.
  if (size == 0 || size > static_cast<std::size_t>(INT_MAX)) {
    return DecodeResult::unreadable;
  }
  const Signature* kind = kind_of(data, size);
  if (kind == nullptr) {
    if (looks_like_pcx(data, size)) {
      out.format = "PCX";
      return DecodeResult::unsupported;
    }
  }
  out.format = kind != nullptr ? kind->format : "";
  DecodeResult result = DecodeResult::unsupported;
  // No kind named: perhaps a TGA; stb tells, and names it when it is one.
  switch (kind != nullptr ? kind->reader : Reader::stb) {
    case Reader::png:
      result = decode_png(data, size, out);
      break;
    case Reader::jpeg:
      result = decode_jpeg(data, size, out, input_read);
      break;
    case Reader::stb:
      result = decode_with_stb(data, size, out);
      break;
    case Reader::none:
      break;
  }
  if ((result == DecodeResult::unreadable || result == DecodeResult::incomplete) &&
      claims_too_large(data, size)) {
    result = DecodeResult::too_large;
  }
  if (result != DecodeResult::decoded) {
    out.pixels.reset();
    out.width = out.height = out.file_channels = 0;
  }
  return result;
}

}  // namespace image
