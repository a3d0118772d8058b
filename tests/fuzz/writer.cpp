// The PNG writer: pixels of any size and content, through any plan the
// transform may choose (and the chosen one), and through the kept rows of a
// widening write serving the final one, read back by libpng byte for byte.
#include <png.h>

#include <algorithm>
#include <vector>

#include "codec/image_codec.h"
#include "codec/png_chunk.h"
#include "codec/png_plan.h"
#include "image/opacity.h"
#include "tests/fuzz/checks.h"

namespace fuzz {
namespace {

std::string read_back(const image::EncodedPng& png, int width, int height,
                      const std::vector<unsigned char>& rgba) {
  std::vector<unsigned char> file;
  for (const image::Piece& piece : png.pieces) {
    file.insert(file.end(), piece.data, piece.data + piece.size);
  }
  if (file.size() != png.size) return "size is not the pieces' total";
  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&read, file.data(), file.size())) {
    return std::string("libpng refuses the file: ") + read.message;
  }
  read.format = PNG_FORMAT_RGBA;
  if (static_cast<int>(read.width) != width || static_cast<int>(read.height) != height) {
    png_image_free(&read);
    return "the file names another size";
  }
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(read));
  if (!png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr)) {
    return std::string("libpng fails the file: ") + read.message;
  }
  if (read.warning_or_error != 0) return std::string("libpng warns: ") + read.message;
  if (pixels != rgba) return "pixels read back differ";
  return "";
}

image::PngPlan plan_from(Bytes& in) {
  image::PngPlan plan;
  plan.filter = static_cast<int>(in.take() % 6) - 1;
  const std::uint8_t kind = in.take();
  plan.deflate.deflater = kind & 1 ? image::Deflater::zlib_slices : image::Deflater::libdeflate;
  plan.deflate.level = plan.deflate.deflater == image::Deflater::libdeflate ? (kind >> 1) % 13
                                                                            : (kind >> 1) % 10;
  plan.deflate.strategy = (kind >> 5) % 5;  // Z_DEFAULT_STRATEGY .. Z_FIXED
  return plan;
}

}  // namespace

std::string check_writer(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  // Mostly small, for speed; now and then up to 1024 on a side, past a
  // slice's size, so several slices are deflated and joined.
  const std::uint32_t side = in.take() == 0xFF ? 1024 : 48;
  const int width = 1 + static_cast<int>(in.take16() % side);
  const int height = 1 + static_cast<int>(in.take16() % side);
  const image::PngPlan widening = plan_from(in);
  image::PngPlan final_plan = plan_from(in);
  const bool chosen = in.take() & 1;
  const std::uint8_t alpha = in.take();
  // Gray, RGB, or RGBA pixels, widened as the decoders widen them.
  const int channels = 1 + in.take() % 4;
  std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
  for (std::size_t i = 0; i < rgba.size() / 4; ++i) {
    const std::size_t at = in.size == 0 ? 0 : (i * channels) % in.size;
    auto byte = [&](int c) { return in.size == 0 ? std::uint8_t{0} : in.data[(at + c) % in.size]; };
    unsigned char* pixel = &rgba[i * 4];
    pixel[0] = byte(0);
    pixel[1] = channels >= 3 ? byte(1) : pixel[0];
    pixel[2] = channels >= 3 ? byte(2) : pixel[0];
    pixel[3] = channels == 2 ? byte(1) : channels == 4 ? byte(3) : 255;
  }

  // As the transform writes a file that stores no alpha: once widened, then
  // with one alpha everywhere, the first write's rows kept for the second.
  image::KeptRows rows;
  image::KeptRows* kept = channels == 1 || channels == 3 ? &rows : nullptr;
  image::EncodedPng png;
  if (!image::encode_png(rgba.data(), width, height, widening, png, {}, kept)) {
    return "the first encode fails";
  }
  std::string failure = read_back(png, width, height, rgba);
  if (!failure.empty()) return "first write: " + failure;
  image::set_alpha(rgba.data(), rgba.size() / 4, alpha);
  if (chosen) final_plan = image::choose_final_plan(rgba.data(), width, height);
  std::vector<unsigned char> chunk;  // as the mark goes after the header
  image::append_png_chunk(chunk, "zzZz", in.data, std::min<std::size_t>(in.size, 8));
  if (!image::encode_png(rgba.data(), width, height, final_plan, png, chunk, kept)) {
    return "the second encode fails";
  }
  failure = read_back(png, width, height, rgba);
  if (!failure.empty()) return "second write: " + failure;
  return "";
}

}  // namespace fuzz

SKINALPHA_FUZZ_ENTRY(check_writer)
