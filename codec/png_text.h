// A line of text carried inside a PNG (a tEXt chunk), for what the writer of
// the file wants to know when it reads the file again.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace image {

// The bytes of a tEXt chunk holding `text` under `keyword` (Latin-1, 1 to 79
// characters, no NUL).
std::vector<unsigned char> png_text_chunk(const std::string& keyword,
                                          const std::string& text);

// A tEXt chunk found in a file: its text, and where the whole chunk (length,
// type, data and CRC) lies in the file.
struct PngText {
  std::string text;
  std::size_t at = 0;
  std::size_t size = 0;
};

// Looks through every chunk of the PNG in `png` up to IEND, wherever the
// writer put it, for the first tEXt chunk with `keyword` and a correct CRC;
// stores it in `found` and returns true when there is one. False for a file
// that is no PNG, or whose chunks break off before one is found.
bool find_png_text(const unsigned char* png, std::size_t size,
                   const std::string& keyword, PngText& found);

// The same, for the text alone.
bool find_png_text(const unsigned char* png, std::size_t size,
                   const std::string& keyword, std::string& text);

}  // namespace image
