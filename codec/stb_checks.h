// What stb_image is not trusted with, looked at before it reads a file:
// BMP palettes that stop short of the indices used (stb would read
// uninitialised entries), files cut short (stb would make up black rows),
// 16-bit PNM (stb reads past its buffer), a PSD's white matte (stb
// overflows a byte taking it off), and what stb gets wrong next to the
// common readers (right-to-left TGAs, TGA colour maps, alpha in plain
// 32-bit BMPs, PNM maxvals, the colour of a GIF's transparent pixels).
#pragma once

#include <cstddef>
#include <vector>

#include "codec/image_codec.h"

namespace image {

// What Pillow shows of a GIF's first frame where stb paints nothing: a
// transparent pixel in the colour its palette entry stores, and around a
// frame smaller than the screen the transparent colour again or, without
// one, the palette's first colour.
struct GifFirstFrame {
  bool read = false;  // a GIF whose frame was found
  int x = 0;          // the frame on the screen
  int y = 0;
  int width = 0;
  int height = 0;
  bool transparent = false;
  unsigned char clear[3] = {0, 0, 0};      // the transparent index's colour
  unsigned char around[4] = {0, 0, 0, 0};  // pixels outside the frame
};

struct StbInput {
  const unsigned char* data = nullptr;  // the file, or `rewritten`
  std::size_t size = 0;
  std::vector<unsigned char> rewritten;  // a BMP with its palette made whole
  bool mirror = false;                   // rows are stored right to left
  bool opaque = false;                   // the fourth byte is padding, not alpha
  // Bits a 16-bit BMP stores of R, G, B, A (0: none, or no rescaling):
  // stb widens them by repeating their bits, the common readers by
  // v · 255 / (2^bits − 1), which is what the user has seen.
  int channel_bits[4] = {0, 0, 0, 0};
  // A PGM/PPM's largest sample when it is not 255: Pillow widens samples
  // to v · 255 / most, rounded; stb keeps them as stored.
  unsigned pnm_most = 0;
  GifFirstFrame gif;
  // A four-channel PSD's alpha plane, in the file: stb is given the colour
  // planes alone, since with a fourth it takes the colours off a white
  // matte, as Pillow does not, and overflows a byte doing so.
  const unsigned char* psd_alpha = nullptr;
  std::size_t psd_alpha_size = 0;  // bytes from psd_alpha to the file's end
  bool psd_alpha_runs = false;     // PackBits, else a byte (of 1 or 2) a pixel
  int psd_sample_bytes = 1;
};

// Fills `input` for a file of `format` ("BMP", "GIF", "HDR", "PGM", "PPM",
// "PSD"; "" for one that may be a TGA). Returns `decoded` when stb may read `input`, else the
// reason to refuse; may rename `format` to the variant refused.
DecodeResult check_for_stb(const unsigned char* data, std::size_t size, const char*& format,
                           StbInput& input);

// What `input` asks of stb's RGBA `pixels` once they are read: the
// colours Pillow shows that stb does not make. Returns `decoded`, or the
// reason to refuse when the PSD alpha plane does not hold the image.
DecodeResult finish_after_stb(const StbInput& input, unsigned char* pixels, int width,
                              int height);

}  // namespace image
