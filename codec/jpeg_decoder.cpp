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
#include <cstring>
#include <functional>

#include "codec/decode_memory.h"
#include "codec/decoders.h"
#include "codec/page_warmer.h"

namespace image {
namespace {

// Each progressive scan refines the whole image once; no encoder writes
// more than a few dozen, while a crafted file can repeat them without end.
constexpr int kMostScans = 1000;

// A scan adds nothing when its data is empty (a marker follows its header
// at once) or every coefficient it codes was already coded as finely. Each
// still costs a pass over the whole image: a few are let by, no more than
// the fewest scans a real progressive image takes (a DC and an AC scan),
// so together they never cost more than the image itself.
constexpr int kMostIdleScans = 2;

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

struct ScanWatch {
  jpeg_progress_mgr manager;  // first, so the library's pointer is ours
  int scan;                   // the last scan looked at
  int idle;                   // scans that added nothing
  // The finest bit position coded so far of each component's coefficients;
  // above any real one (0 to 13) until the first scan codes it.
  signed char finest[MAX_COMPONENTS][DCTSIZE2];
};

// True when the scan just started codes a coefficient more finely than
// before. Called once its header is read, before its data.
bool scan_adds(j_decompress_ptr cinfo, ScanWatch* watch) {
  // A sequential scan codes whole blocks, whatever its header says.
  const bool progressive = cinfo->progressive_mode;
  const int first = progressive ? cinfo->Ss : 0;
  const int last = progressive && cinfo->Se < DCTSIZE2 ? cinfo->Se : DCTSIZE2 - 1;
  const int bit = progressive ? cinfo->Al : 0;
  bool adds = false;
  for (int i = 0; i < cinfo->comps_in_scan; ++i) {
    const int component = cinfo->cur_comp_info[i]->component_index;
    if (component < 0 || component >= MAX_COMPONENTS) continue;
    for (int k = first; k <= last; ++k) {
      if (bit < watch->finest[component][k]) {
        watch->finest[component][k] = static_cast<signed char>(bit);
        adds = true;
      }
    }
  }
  const jpeg_source_mgr* src = cinfo->src;
  const bool empty = src->bytes_in_buffer >= 2 && src->next_input_byte[0] == 0xFF &&
                     src->next_input_byte[1] != 0;
  return adds && !empty;
}

// Called before each step of reading the scans; a step is a scan's header
// or one row of its blocks.
void on_progress(j_common_ptr cinfo) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* watch = reinterpret_cast<ScanWatch*>(cinfo->progress);
  if (!decompress->is_decompressor || decompress->input_scan_number == watch->scan) return;
  watch->scan = decompress->input_scan_number;
  if (watch->scan > kMostScans) ERREXIT(cinfo, JERR_NOT_COMPILED);  // any code but memory's
  if (!scan_adds(decompress, watch) && ++watch->idle > kMostIdleScans) {
    ERREXIT(cinfo, JERR_NOT_COMPILED);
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
  const std::function<void()>* input_read;
  unsigned char* pixels;  // given by the caller once the header is read
  PageWarmer* warmer;     // faulting the pixels' pages in ahead of the rows
  JDIMENSION width;
  JDIMENSION height;
  int channels;
  // Colour scans all read before the first row: the rows are RGB, packed
  // in the last three quarters of the pixels, and widened once libjpeg has
  // let go of the coefficients (which hold 1.5 times an RGBA image).
  bool packed;
};

// In place, front to back: pixel i's four bytes land at 4i, below its three
// at count + 3i, and on no byte of a pixel still to come. A block at a time
// goes through a copy, so the loop over it need not fear its own writes;
// the first quarter, untouched so far, is faulted in on another core.
void widen_packed_rgb(unsigned char* pixels, std::size_t count) {
  constexpr std::size_t kBlock = 4096;
  unsigned char rgb[kBlock * 3];
  PageWarmer head(pixels, count);
  for (std::size_t first = 0; first < count; first += kBlock) {
    const std::size_t n = std::min(kBlock, count - first);
    std::memcpy(rgb, pixels + count + first * 3, n * 3);
    unsigned char* out = pixels + first * 4;
    head.reach(first * 4 + n * 4);
    for (std::size_t i = 0; i < n; ++i) {
      out[i * 4] = rgb[i * 3];
      out[i * 4 + 1] = rgb[i * 3 + 1];
      out[i * 4 + 2] = rgb[i * 3 + 2];
      out[i * 4 + 3] = 255;
    }
  }
}

enum class Phase { header, start, rows };
enum class Step { header_read, started, decoded, failed };

// All of libjpeg's work, in C style: errors longjmp back to the setjmp
// here, and nothing between holds a destructor. Called once a phase on one
// decompressor: the header, the start (which reads every scan of an image
// stored in several), then (with pixels set) the rows.
Step run_jpeg(jpeg_decompress_struct* cinfo, JpegErrors* errors, JpegJob* job, Phase phase) {
  if (setjmp(errors->back)) return Step::failed;
  if (phase == Phase::header) {
    jpeg_create_decompress(cinfo);
    jpeg_mem_src(cinfo, job->data, static_cast<unsigned long>(job->size));
    jpeg_read_header(cinfo, TRUE);
    job->width = cinfo->image_width;
    job->height = cinfo->image_height;
    job->channels = cinfo->num_components == 1 ? 1 : 3;
    job->packed = cinfo->num_components == 3 && jpeg_has_multiple_scans(cinfo) &&
                  cinfo->jpeg_color_space != JCS_CMYK && cinfo->jpeg_color_space != JCS_YCCK;
    return Step::header_read;
  }
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  if (phase == Phase::start) {
    cinfo->out_color_space = cmyk ? JCS_CMYK : job->packed ? JCS_EXT_RGB : JCS_EXT_RGBA;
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
    // Every scan has been read: the file's bytes are no longer needed.
    if (jpeg_has_multiple_scans(cinfo) && *job->input_read) (*job->input_read)();
    return Step::started;
  }
  const std::size_t stride = static_cast<std::size_t>(job->width) * (job->packed ? 3 : 4);
  unsigned char* rows = job->pixels + (job->packed ? std::size_t{job->width} * job->height : 0);
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = rows + stride * cinfo->output_scanline;
    job->warmer->reach(stride * (cinfo->output_scanline + 1));
    jpeg_read_scanlines(cinfo, &row, 1);
    if (cmyk) cmyk_to_rgba(row, job->width, cinfo->saw_Adobe_marker);
  }
  jpeg_finish_decompress(cinfo);
  return Step::decoded;
}

}  // namespace

DecodeResult decode_jpeg(const unsigned char* data, std::size_t size, DecodedImage& out,
                         const std::function<void()>& input_read) {
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = on_error;
  errors.manager.emit_message = on_message;
  ScanWatch progress{};
  progress.manager.progress_monitor = on_progress;
  std::memset(progress.finest, 127, sizeof progress.finest);
  JpegJob job{data, size, &input_read, nullptr, nullptr, 0, 0, 0, false};
  Step step = run_jpeg(&cinfo, &errors, &job, Phase::header);
  if (step == Step::header_read) {
    cinfo.progress = &progress.manager;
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
    step = run_jpeg(&cinfo, &errors, &job, Phase::start);
  }
  if (step == Step::started) {
    // The rows' pages are faulted in on another core, ahead of the rows;
    // not before the start, which for a progressive image fills
    // coefficients of 1.5 times the RGBA image's size.
    const std::size_t count = std::size_t{job.width} * job.height;
    PageWarmer warmer(job.pixels + (job.packed ? count : 0), count * (job.packed ? 3 : 4));
    job.warmer = &warmer;
    step = run_jpeg(&cinfo, &errors, &job, Phase::rows);
  }
  jpeg_destroy_decompress(&cinfo);
  if (step == Step::decoded && !errors.ran_out) {
    if (job.packed) widen_packed_rgb(job.pixels, std::size_t{job.width} * job.height);
    out.width = static_cast<int>(job.width);
    out.height = static_cast<int>(job.height);
    out.file_channels = job.channels;
    return DecodeResult::decoded;
  }
  if (errors.code == JERR_OUT_OF_MEMORY) return DecodeResult::no_memory;
  return errors.ran_out ? DecodeResult::incomplete : DecodeResult::unreadable;
}

}  // namespace image
