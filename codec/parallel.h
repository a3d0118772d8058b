// Work split into parts that run side by side on the cores this machine
// has, on helper threads started once for the whole run.
#pragma once

#include <cstddef>
#include <functional>

namespace image {

// How many parts are worth running at once here: one a core, at most 8.
unsigned worker_count();

// Runs work(0) .. work(parts - 1), on the helpers and on the calling thread
// (all on it where no helper can be had), and returns when all have run.
// `work` must not throw.
void run_parts(unsigned parts, const std::function<void(unsigned)>& work);

// Starts `task` on a helper that is idle now, beside the caller, and returns
// true; returns false, and nothing runs, when none is. `pending` is 1 until
// the task has run; wait_alongside(pending) returns once it has. `task`
// must not throw.
bool start_alongside(std::function<void()> task, std::size_t* pending);
void wait_alongside(std::size_t* pending);

}  // namespace image
