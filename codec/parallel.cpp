// The helpers are started once and wait for work: a run asks for parts a
// dozen times, and under Wine each new thread costs about a millisecond. A
// caller waiting for its parts runs the ones no helper has taken, so parts
// asked for from inside a part, or with every helper busy, still finish.
#include "codec/parallel.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace image {
namespace {

struct Task {
  std::function<void()> run;
  std::size_t* unfinished;  // of the caller that asked for it
  bool alone = false;       // started beside its caller, on a helper kept for it
};

class Helpers {
 public:
  explicit Helpers(unsigned count) {
    unsigned started = 0;
    for (; started < count; ++started) {
      try {
        std::thread(&Helpers::serve, this).detach();
      } catch (const std::system_error&) {
        break;  // fewer helpers; callers run the rest themselves
      }
    }
    // Ready before the first caller looks for an idle one.
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [&] { return idle_ == started; });
  }

  // Runs `tasks`, some on helpers, and returns when all have run.
  void run_all(std::vector<std::function<void()>>& tasks) {
    std::size_t unfinished = tasks.size();
    {
      std::lock_guard<std::mutex> hold(mutex_);
      for (auto& task : tasks) queue_.push_back({std::move(task), &unfinished});
    }
    wake_.notify_all();
    std::unique_lock<std::mutex> hold(mutex_);
    while (unfinished > 0) {
      Task mine;
      if (take(&unfinished, mine)) {
        hold.unlock();
        mine.run();
        hold.lock();
        --unfinished;
        continue;
      }
      done_.wait(hold);
    }
  }

  // Starts `task` on an idle helper, which is kept for it; false when every
  // idle helper is kept already.
  bool start_alone(std::function<void()> task, std::size_t* unfinished) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (idle_ <= kept_) return false;
    ++kept_;
    // First in line: the next helper to wake takes it.
    queue_.push_front({std::move(task), unfinished, true});
    wake_.notify_one();
    return true;
  }

  void wait_for(std::size_t* unfinished) {
    std::unique_lock<std::mutex> hold(mutex_);
    done_.wait(hold, [&] { return *unfinished == 0; });
  }

 private:
  // With the lock held: takes a queued task of `owner` (any, when null).
  bool take(std::size_t* owner, Task& task) {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
      if (owner == nullptr || it->unfinished == owner) {
        task = std::move(*it);
        queue_.erase(it);
        if (task.alone) --kept_;
        return true;
      }
    }
    return false;
  }

  void serve() {
    std::unique_lock<std::mutex> hold(mutex_);
    for (;;) {
      ++idle_;
      done_.notify_all();
      Task task;
      wake_.wait(hold, [&] { return take(nullptr, task); });
      --idle_;
      hold.unlock();
      task.run();
      hold.lock();
      --*task.unfinished;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<Task> queue_;
  unsigned idle_ = 0;  // helpers waiting for work
  unsigned kept_ = 0;  // tasks started alone that no helper has taken yet
};

// Never destroyed: its threads wait on it until the process ends.
Helpers& helpers() {
  static Helpers* const instance = new Helpers(worker_count() - 1);
  return *instance;
}

}  // namespace

unsigned worker_count() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
}

void run_parts(unsigned parts, const std::function<void(unsigned)>& work) {
  if (parts <= 1) {
    if (parts == 1) work(0);
    return;
  }
  std::vector<std::function<void()>> tasks;
  tasks.reserve(parts);
  for (unsigned i = 0; i < parts; ++i) tasks.push_back([&work, i] { work(i); });
  helpers().run_all(tasks);
}

bool start_alongside(std::function<void()> task, std::size_t* unfinished) {
  *unfinished = 1;
  if (helpers().start_alone(std::move(task), unfinished)) return true;
  *unfinished = 0;
  return false;
}

void wait_alongside(std::size_t* unfinished) { helpers().wait_for(unfinished); }

}  // namespace image
