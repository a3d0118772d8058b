// An in-memory file system with a knob per failure a real disk gives rarely:
// a write that breaks off, a move that is refused, a lock held elsewhere, and
// a process killed at any chosen call.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"

namespace fakes {

// Thrown where the fake "kills" the run; what the files hold then is what a
// killed process would leave.
struct Killed {};

class FakeFiles : public platform::Files {
 public:
  using Bytes = std::vector<unsigned char>;

  std::map<std::string, Bytes> files;
  std::set<std::string> folders;  // things that are not regular files
  std::set<std::string> links;
  std::map<std::string, std::vector<std::string>> subfolders;
  std::map<std::string, platform::LocalTime> times;
  std::map<std::string, platform::SystemFailure> failing_times;
  std::map<std::string, std::string> unlistable;  // folder -> why

  // Knobs.
  std::size_t writes_break_after = SIZE_MAX;  // bytes a new file may take
  // A new file at this path gets its last byte changed, as when the bytes
  // it was written from changed under the writer.
  std::string written_wrong;
  bool replace_refused = false;
  bool move_refused = false;
  bool lock_busy = false;
  bool lock_denied = false;  // the folder may not be opened
  std::set<std::string> in_use;  // held open by another program
  std::set<std::string> denied;  // not readable by the user
  std::set<std::string> no_room;  // no memory left to map it
  int kill_at_call = -1;  // the call (counted from 0) where the run dies
  // Right before this call another program puts `written_meanwhile` at
  // `path_written_meanwhile`.
  int write_at_call = -1;
  std::string path_written_meanwhile;
  Bytes written_meanwhile;

  // Records.
  std::vector<std::string> calls;  // "write:path", "replace:from>to", ...
  std::vector<std::string> listed;
  std::vector<std::string> timed;
  int locks_held = 0;

  bool list_subfolders(const std::string& folder, std::vector<std::string>& out,
                       std::string& error) override {
    listed.push_back(folder);
    auto refused = unlistable.find(folder);
    if (refused != unlistable.end()) {
      error = folder + ": " + refused->second;
      return false;
    }
    auto found = subfolders.find(folder);
    if (found != subfolders.end()) {
      out.insert(out.end(), found->second.begin(), found->second.end());
    }
    return true;
  }

  bool last_write_time(const std::string& folder, platform::LocalTime& time,
                       platform::SystemFailure& failure) override {
    timed.push_back(folder);
    auto failing = failing_times.find(folder);
    if (failing != failing_times.end()) {
      failure = failing->second;
      return false;
    }
    auto found = times.find(folder);
    if (found == times.end()) {
      ADD_FAILURE() << "no time scripted for " << folder;
      return false;
    }
    time = found->second;
    return true;
  }

  bool list_files(const std::string& folder, std::vector<std::string>& names,
                  std::string& error) override {
    step("list:" + folder);
    if (unlistable.count(folder)) {
      error = folder + ": " + unlistable[folder];
      return false;
    }
    const std::string prefix = folder + "/";
    for (const auto& entry : files) {
      const std::string& path = entry.first;
      if (path.compare(0, prefix.size(), prefix) == 0 &&
          path.find('/', prefix.size()) == std::string::npos) {
        names.push_back(path.substr(prefix.size()));
      }
    }
    return true;
  }

  platform::PathKind path_kind(const std::string& path) override {
    if (files.count(path)) return platform::PathKind::file;
    if (folders.count(path)) return platform::PathKind::folder;
    if (links.count(path)) return platform::PathKind::other;
    return platform::PathKind::missing;
  }

  platform::ReadOutcome view_file(const std::string& path,
                                  std::size_t max_size,
                                  std::unique_ptr<platform::FileView>& view,
                                  std::string& error) override {
    step("read:" + path);
    view.reset();
    Bytes bytes;
    const platform::ReadOutcome outcome = open(path, max_size, bytes, error);
    if (outcome == platform::ReadOutcome::read) {
      view = std::make_unique<View>(std::move(bytes));
    }
    return outcome;
  }

  platform::ReadOutcome read_chunks(const std::string& path,
                                    const platform::ChunkSink& sink,
                                    std::string& error) override {
    step("chunks:" + path);
    Bytes bytes;
    const platform::ReadOutcome outcome = open(path, SIZE_MAX, bytes, error);
    // Two blocks, so a reader that keeps only the last block is caught.
    const std::size_t half = bytes.size() / 2;
    if (half > 0) sink(bytes.data(), half);
    if (bytes.size() > half) sink(bytes.data() + half, bytes.size() - half);
    return outcome;
  }

  platform::CreateOutcome create_file(
      const std::string& path, const std::vector<platform::ByteSpan>& pieces,
      std::string& error) override {
    Bytes all;
    for (const auto& piece : pieces) {
      all.insert(all.end(), piece.data, piece.data + piece.size);
    }
    return write(path, all, error);
  }

  platform::CreateOutcome copy_to_new_file(const std::string& from,
                                           const std::string& to,
                                           std::string& error) override {
    Bytes bytes;
    if (open(from, SIZE_MAX, bytes, error) != platform::ReadOutcome::read) {
      step("copy:" + from + ">" + to);
      return platform::CreateOutcome::failed;
    }
    return write(to, bytes, error, "copy:" + from + ">");
  }

  platform::CreateOutcome write_view_to_new_file(
      platform::FileView& view, const std::string& to,
      std::string& error) override {
    return write(to, Bytes(view.data(), view.data() + view.size()), error);
  }

  bool replace_file(const std::string& from, const std::string& to,
                    std::string& error) override {
    step("replace:" + from + ">" + to);
    if (replace_refused || !files.count(from) ||
        path_kind(to) == platform::PathKind::folder) {
      error = to + ": refused";
      return false;
    }
    files[to] = files[from];
    files.erase(from);
    links.erase(to);
    return true;
  }

  platform::MoveOutcome move_if_absent(const std::string& from,
                                       const std::string& to,
                                       std::string& error) override {
    step("move:" + from + ">" + to);
    if (path_kind(to) != platform::PathKind::missing) {
      return platform::MoveOutcome::target_exists;
    }
    if (move_refused || !files.count(from)) {
      error = to + ": refused";
      return platform::MoveOutcome::failed;
    }
    files[to] = files[from];
    files.erase(from);
    return platform::MoveOutcome::moved;
  }

  bool remove_file(const std::string& path) override {
    step("remove:" + path);
    return files.erase(path) > 0;  // never a link or a folder
  }

  platform::LockOutcome lock_folder(const std::string& folder,
                                    std::unique_ptr<platform::HeldLock>& lock,
                                    std::string& error) override {
    step("lock:" + folder);
    if (lock_busy) return platform::LockOutcome::busy;
    if (lock_denied) {
      error = folder + ": denied";
      return platform::LockOutcome::denied;
    }
    lock = std::make_unique<Hold>(locks_held);
    return platform::LockOutcome::locked;
  }

  platform::LocalTime local_time_now() override {
    return {2026, 12, 5, 11, 10, 45, 30, 0};
  }

 private:
  class View final : public platform::FileView {
   public:
    explicit View(Bytes bytes) : bytes_(std::move(bytes)) {}
    const unsigned char* data() const override { return bytes_.data(); }
    std::size_t size() const override { return bytes_.size(); }

   private:
    Bytes bytes_;
  };

  platform::ReadOutcome open(const std::string& path, std::size_t max_size,
                             Bytes& bytes, std::string& error) {
    bytes.clear();
    auto found = files.find(path);
    if (in_use.count(path)) {
      error = path + ": in use";
      return platform::ReadOutcome::in_use;
    }
    if (denied.count(path)) {
      error = path + ": denied";
      return platform::ReadOutcome::denied;
    }
    if (no_room.count(path)) {
      error = path + ": no memory";
      return platform::ReadOutcome::no_memory;
    }
    if (found == files.end()) {
      const bool missing = path_kind(path) == platform::PathKind::missing;
      error = path + (missing ? ": missing" : ": not a file");
      return missing ? platform::ReadOutcome::missing
                     : platform::ReadOutcome::failed;
    }
    if (found->second.size() > max_size) {
      error = path + ": too large";
      return platform::ReadOutcome::too_large;
    }
    bytes = found->second;
    return platform::ReadOutcome::read;
  }

  // A new file at `path`, as a write that may break off or be killed leaves it.
  platform::CreateOutcome write(const std::string& path, const Bytes& data,
                                std::string& error,
                                const std::string& call = "write:") {
    const bool dies = step(call + path, false);
    if (path_kind(path) != platform::PathKind::missing) {
      error = path + ": exists";
      return platform::CreateOutcome::name_taken;
    }
    const std::size_t kept = std::min(data.size(), writes_break_after);
    if (dies) {
      // Killed midway: half a file stays under its temporary name.
      files[path] = Bytes(data.begin(), data.begin() + kept / 2);
      throw Killed{};
    }
    if (kept < data.size()) {
      error = path + ": disk full";
      return platform::CreateOutcome::failed;
    }
    files[path] = data;
    if (path == written_wrong && !data.empty()) files[path].back() ^= 1;
    return platform::CreateOutcome::created;
  }

  class Hold final : public platform::HeldLock {
   public:
    explicit Hold(int& held) : held_(held) { ++held_; }
    ~Hold() override { --held_; }

   private:
    int& held_;
  };

  // Records a call; when it is the one chosen to die, throws before it acts
  // (or, with `throw_now` false, tells the caller to die halfway).
  bool step(const std::string& call, bool throw_now = true) {
    if (static_cast<int>(calls.size()) == write_at_call) {
      files[path_written_meanwhile] = written_meanwhile;
    }
    const bool dies = static_cast<int>(calls.size()) == kill_at_call;
    calls.push_back(call);
    if (dies && throw_now) throw Killed{};
    return dies;
  }
};

}  // namespace fakes
