// PNG's row filters, as stb_image_write applies them. Only codec/ sees this
// header.
#pragma once

namespace image {

// Filters rows [first, end) of a width × height RGBA image for PNG: `filter`
// 0..4 on every row, or -1 for stb_image_write's choice per row. Each row
// goes to `out` as its filter byte then its width × 4 filtered bytes, one
// after the other. Rows of one image may be filtered on several threads at
// once.
void filter_png_rows(const unsigned char* rgba, int width, int height,
                     int filter, int first, int end, unsigned char* out);

}  // namespace image
