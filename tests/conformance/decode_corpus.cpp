// Decodes every file named in a list, one a line, as the tool does, and
// prints a line per file: its number, the result, the kind, the size. The
// pixels of each decoded file go to OUT_DIR/<number>.rgba for comparison.
// One run for the whole list, so Wine starts once.
// Usage: decode_corpus LIST OUT_DIR
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/image_codec.h"

namespace {

const char* name_of(image::DecodeResult result) {
  switch (result) {
    case image::DecodeResult::decoded: return "decoded";
    case image::DecodeResult::unreadable: return "unreadable";
    case image::DecodeResult::incomplete: return "incomplete";
    case image::DecodeResult::unsupported: return "unsupported";
    case image::DecodeResult::too_large: return "too_large";
    case image::DecodeResult::no_memory: return "no_memory";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: decode_corpus LIST OUT_DIR\n";
    return 2;
  }
  std::ifstream list(argv[1]);
  const std::string out_dir = argv[2];
  std::string path;
  for (int number = 0; std::getline(list, path); ++number) {
    if (!path.empty() && path.back() == '\r') path.pop_back();
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes(std::istreambuf_iterator<char>(in), {});
    image::DecodedImage decoded;
    const image::DecodeResult result = image::decode_image(bytes.data(), bytes.size(), decoded);
    std::cout << number << '\t' << name_of(result) << '\t' << decoded.format << '\t'
              << decoded.width << '\t' << decoded.height << '\n';
    if (result != image::DecodeResult::decoded) continue;
    const std::string name = out_dir + "/" + std::to_string(number) + ".rgba";
    std::FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr) return 1;
    std::fwrite(decoded.pixels.get(), 4, decoded.pixel_count(), out);
    std::fclose(out);
  }
  std::cout.flush();
  return 0;
}
