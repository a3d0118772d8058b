// A fresh buffer costs the system a fault at the first write to each of its
// pages; a decoder filling one pays them all on its own thread, in the one
// part of a run no other core shares. A warmer takes those faults on another
// core, ahead of the decoder.
#pragma once

#include <atomic>
#include <cstddef>

namespace image {

class PageWarmer {
 public:
  // Starts writing one byte of each page of [block, block + size), from
  // the start, on an idle helper; where none is, it does nothing.
  PageWarmer(unsigned char* block, std::size_t size);
  // Stops the warming and waits for its helper.
  ~PageWarmer();
  PageWarmer(const PageWarmer&) = delete;
  PageWarmer& operator=(const PageWarmer&) = delete;

  // To be called before the filler writes anything below `end`: waits until
  // the warmer is past it. The warmer never writes below a point it has
  // passed, so it and the filler never write the same page.
  void reach(std::size_t end);

 private:
  void warm();

  unsigned char* block_;
  std::size_t size_;
  std::atomic<std::size_t> warmed_{0};
  std::atomic<bool> stop_{false};
  std::size_t pending_ = 0;
};

}  // namespace image
