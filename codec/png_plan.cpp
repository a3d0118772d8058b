// Artwork with flat areas packs best with zlib's run-length matching, on all
// cores, several times quicker than level 6 and smaller than libdeflate at
// any level near its speed; the Paeth filter on every row usually packs it as
// small as the five-way filter trial, which then costs more than the
// deflate itself, so it is tried first. Photographs pack best with the left-neighbour
// filter, which also spares the five-way filter trial, and libdeflate at
// level 6 packs those rows smaller than zlib's thorough plan in a third of
// its time. Which kind an image is shows in a sample of its rows.
#include "codec/png_plan.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/image_codec.h"
#include "codec/parallel.h"

namespace image {
namespace {

// The candidates, quickest first.
constexpr PngPlan kQuick[] = {
    {4, {1, Z_RLE, Deflater::zlib_slices}},
    {-1, {1, Z_RLE, Deflater::zlib_slices}},
    {1, {6, 0, Deflater::libdeflate}},
};

constexpr int kStrips = 8;
constexpr int kStripRows = 4;

std::size_t sample_size(const unsigned char* rgba, int width, int height,
                        const PngPlan& plan) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  if (height < kStrips * kStripRows) {
    EncodedPng png;
    return encode_png(rgba, width, height, plan, png) ? png.size : SIZE_MAX;
  }
  // The strips are small, each encoded on one thread: they are shared out.
  const unsigned parts = std::min<unsigned>(worker_count(), kStrips);
  std::vector<std::size_t> totals(parts, 0);
  run_parts(parts, [&](unsigned part) {
    for (int i = static_cast<int>(part); i < kStrips; i += static_cast<int>(parts)) {
      const int row = (height - kStripRows) / (kStrips - 1) * i;
      EncodedPng png;
      const bool encoded = encode_png(rgba + stride * static_cast<std::size_t>(row),
                                      width, kStripRows, plan, png);
      totals[part] = encoded && totals[part] != SIZE_MAX ? totals[part] + png.size : SIZE_MAX;
    }
  });
  std::size_t total = 0;
  for (std::size_t t : totals) total = t == SIZE_MAX || total == SIZE_MAX ? SIZE_MAX : total + t;
  return total;
}

}  // namespace

PngPlan choose_final_plan(const unsigned char* rgba, int width, int height) {
  const std::size_t thorough = sample_size(rgba, width, height, kThoroughPlan);
  for (const PngPlan& plan : kQuick) {
    if (sample_size(rgba, width, height, plan) <= thorough) return plan;
  }
  return kThoroughPlan;
}

}  // namespace image
