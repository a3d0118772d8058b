// Work split into parts that run side by side, one thread a part, on the
// cores this machine has.
#pragma once

#include <functional>

namespace image {

// How many parts are worth running at once here: one a core, at most 8.
unsigned worker_count();

// Runs work(0) .. work(parts - 1), part 0 on the calling thread and each
// other on a thread of its own (or, where no thread can be had, on the
// calling thread after part 0), and returns when all have. `work` must not
// throw.
void run_parts(unsigned parts, const std::function<void(unsigned)>& work);

}  // namespace image
