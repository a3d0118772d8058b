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

// Looks through the chunks before the image data of the PNG in `png` for a
// tEXt chunk with `keyword` and a correct CRC; stores its text and returns
// true when there is one. Reads nothing past the first IDAT.
bool find_png_text(const unsigned char* png, std::size_t size,
                   const std::string& keyword, std::string& text);

}  // namespace image
