// One byte written a page is a fault taken; the value written is of no
// account, as the filler writes every byte after it.
#include "codec/page_warmer.h"

#include <algorithm>
#include <thread>

#include "codec/parallel.h"

namespace image {
namespace {

constexpr std::size_t kPage = 4096;

}  // namespace

PageWarmer::PageWarmer(unsigned char* block, std::size_t size)
    : block_(block), size_(size) {
  if (!start_alongside([this] { warm(); }, &pending_)) {
    warmed_ = size;  // the filler takes the faults itself
  }
}

PageWarmer::~PageWarmer() {
  stop_ = true;
  wait_alongside(&pending_);
}

void PageWarmer::reach(std::size_t end) {
  end = std::min(end, size_);
  while (warmed_.load(std::memory_order_acquire) < end) std::this_thread::yield();
}

void PageWarmer::warm() {
  for (std::size_t at = 0; at < size_; at += kPage) {
    if (stop_.load(std::memory_order_relaxed)) return;
    block_[at] = 0;
    warmed_.store(std::min(at + kPage, size_), std::memory_order_release);
  }
}

}  // namespace image
