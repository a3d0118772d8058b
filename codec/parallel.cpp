// A thread a part: the parts here are few and large (slices of an image),
// so a pool would save nothing a part's own work does not dwarf.
#include "codec/parallel.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace image {

unsigned worker_count() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

void run_parts(unsigned parts, const std::function<void(unsigned)>& work) {
  std::vector<std::thread> workers;
  // Reserved first: a throw with threads still running would end the program.
  workers.reserve(parts);
  std::vector<unsigned> left_over;
  left_over.reserve(parts);
  for (unsigned i = 1; i < parts; ++i) {
    try {
      workers.emplace_back(work, i);
    } catch (const std::system_error&) {
      left_over.push_back(i);  // no thread to be had: done here
    }
  }
  if (parts > 0) work(0);
  for (unsigned i : left_over) work(i);
  for (std::thread& w : workers) w.join();
}

}  // namespace image
