// JPEG through libjpeg-turbo's default decode (islow DCT, fancy upsampling),
// straight into the RGBA buffer; Adobe CMYK is made RGB the way common
// converters do, (255 − K)·(255 − C) / 255 and so on.
#include <cstddef>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include <algorithm>
#include <csetjmp>

#include "codec/decode_memory.h"
#include "codec/decoders.h"
#include "codec/page_warmer.h"

namespace image {
namespace {

// Each progressive scan refines the whole image once; no encoder writes
// more than a few dozen, while a crafted file can repeat them without end.
constexpr int kMostScans = 1000;

struct JpegErrors {
  jpeg_error_mgr manager;  // first, so the library's pointer is ours
  std::jmp_buf back;
  bool ran_out;  // the data ended before the image did
  int code;      // the message of the error that ended the decode
};

void on_error(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  errors->code = errors->manager.msg_code;
  std::longjmp(errors->back, 1);
}

// Warnings go on; "premature end" means libjpeg filled the rest itself.
void on_message(j_common_ptr cinfo, int level) {
  auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
  if (level < 0 && errors->manager.msg_code == JWRN_JPEG_EOF) errors->ran_out = true;
}

void on_progress(j_common_ptr cinfo) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (decompress->is_decompressor && decompress->input_scan_number > kMostScans) {
    ERREXIT(cinfo, JERR_NOT_COMPILED);  // any code but memory's
  }
}

int muldiv255(int a, int b) {
  const int t = a * b + 128;
  return ((t >> 8) + t) >> 8;
}

// In place: a CMYK row is as long as an RGBA one. Adobe writes CMYK
// inverted, as nearly every CMYK JPEG is.
void cmyk_to_rgba(unsigned char* row, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, row += 4) {
    int c = row[0], m = row[1], y = row[2], k = row[3];
    if (inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    const int nk = 255 - k;
    row[0] = static_cast<unsigned char>(nk - muldiv255(c, nk));
    row[1] = static_cast<unsigned char>(nk - muldiv255(m, nk));
    row[2] = static_cast<unsigned char>(nk - muldiv255(y, nk));
    row[3] = 255;
  }
}

struct JpegJob {
  const unsigned char* data;
  std::size_t size;
  unsigned char* pixels;  // given by the caller once the header is read
  PageWarmer* warmer;     // faulting the pixels' pages in ahead of the rows
  JDIMENSION width;
  JDIMENSION height;
  int channels;
};

enum class Step { header_read, decoded, failed };

// All of libjpeg's work, in C style: errors longjmp back to the setjmp
// here, and nothing between holds a destructor. Called twice on one
// decompressor: for the header, then (with pixels set) for the rows.
Step run_jpeg(jpeg_decompress_struct* cinfo, JpegErrors* errors, JpegJob* job, bool header) {
  if (setjmp(errors->back)) return Step::failed;
  if (header) {
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, job->data, static_cast<unsigned long>(job->size));
    jpeg_read_header(cinfo, TRUE);
    job->width = cinfo->image_width;
    job->height = cinfo->image_height;
    job->channels = cinfo->num_components == 1 ? 1 : 3;
    return Step::header_read;
  }
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  // A progressive image's coefficients sit in memory whole; a file whose
  // tables ask for more than its size needs is refused, not served.
  cinfo->mem->max_memory_to_use = static_cast<long>(
      std::min<std::size_t>(largest_decode_block(static_cast<int>(job->width),
                                                 static_cast<int>(job->height), 0),
                            0x7fffffff));
  jpeg_start_decompress(cinfo);
  if (cinfo->output_width != job->width || cinfo->output_height != job->height) {
    ERREXIT(cinfo, JERR_EMPTY_IMAGE);
  }
  const std::size_t stride = static_cast<std::size_t>(job->width) * 4;
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = job->pixels + stride * cinfo->output_scanline;
    job->warmer->reach(stride * (cinfo->output_scanline + 1));
    jpeg_read_scanlines(cinfo, &row, 1);
    if (cmyk) cmyk_to_rgba(row, job->width, cinfo->saw_Adobe_marker);
  }
  jpeg_finish_decompress(cinfo);
  return Step::decoded;
}

}  // namespace

DecodeResult decode_jpeg(const unsigned char* data, std::size_t size, DecodedImage& out) {
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = on_error;
  errors.manager.emit_message = on_message;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = on_progress;
  JpegJob job{data, size, nullptr, nullptr, 0, 0, 0};
  Step step = run_jpeg(&cinfo, &errors, &job, true);
  if (step == Step::header_read) {
    cinfo.progress = &progress;
    if (!size_allowed(job.width, job.height)) {
      jpeg_destroy_decompress(&cinfo);
      return DecodeResult::too_large;
    }
    out.pixels = new_pixels(static_cast<int>(job.width), static_cast<int>(job.height));
    if (!out.pixels) {
      jpeg_destroy_decompress(&cinfo);
      return DecodeResult::no_memory;
    }
    job.pixels = out.pixels.get();
    // A progressive image's scans are all read before the first row comes:
    // time enough to fault in the whole buffer on another core.
    PageWarmer warmer(job.pixels, std::size_t{job.width} * job.height * 4);
    job.warmer = &warmer;
    step = run_jpeg(&cinfo, &errors, &job, false);
  }
  jpeg_destroy_decompress(&cinfo);
  if (step == Step::decoded && !errors.ran_out) {
    out.width = static_cast<int>(job.width);
    out.height = static_cast<int>(job.height);
    out.file_channels = job.channels;
    return DecodeResult::decoded;
  }
  if (errors.code == JERR_OUT_OF_MEMORY) return DecodeResult::no_memory;
  return errors.ran_out ? DecodeResult::incomplete : DecodeResult::unreadable;
}

}  // namespace image
