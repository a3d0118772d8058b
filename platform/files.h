// Files and folders: listing and folder times for choosing a skin, and the
// few checked operations that keeping and rewriting an image rely on.
// Paths are UTF-8; every operation keeps every character of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A point in local time, field by field as the system reports it.
struct LocalTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  // Filled in but read by nothing: the struct copies the system's time whole.
  std::uint16_t day_of_week = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
};

// Which system call failed and the error code it left.
struct SystemFailure {
  std::string call;
  unsigned code = 0;
};

// What stands at a path; links are not followed, so a link is `other`.
enum class PathKind { missing, file, folder, other };

enum class MoveOutcome { moved, target_exists, failed };

// `denied`: the folder is there but this user may not open it.
enum class LockOutcome { locked, busy, denied, failed };

// `name_taken`: something stands at the name, also what path_kind() cannot
// see (under Wine a Unix link that leads nowhere); nothing was written.
enum class CreateOutcome { created, name_taken, failed };

enum class ReadOutcome {
  read,
  missing,    // nothing at the path, or a folder on it is missing
  in_use,     // another program holds the file open without sharing it
  denied,     // the user may not read it
  too_large,  // longer than the caller's limit; nothing was read
  no_memory,  // the process had no room (memory, address space) to map it
  failed,     // not a regular file, or the system refused
};

// One piece of the bytes of a file being written.
struct ByteSpan {
  const unsigned char* data;
  std::size_t size;
};

// A file's bytes, readable while it lives. They may be mapped rather than
// read, so only the pages a reader touches take memory; the system keeps
// others from writing to the file meanwhile where it can.
class FileView {
 public:
  virtual ~FileView() = default;
  virtual const unsigned char* data() const = 0;
  virtual std::size_t size() const = 0;
  // Lets the system take back the memory of the pages read so far; the
  // bytes stay readable, brought back from the file when read again.
  virtual void let_go_of_pages() {}
  // The same for the bytes from `offset` on, `size` of them.
  virtual void let_go_of_range(std::size_t offset, std::size_t size) {
    (void)offset;
    (void)size;
  }
};

// Receives a file's bytes in order, a block at a time.
using ChunkSink = std::function<void(const unsigned char* data, std::size_t size)>;

// Held while it lives; the system lets go of it when the process ends, however
// it ends.
class HeldLock {
 public:
  virtual ~HeldLock() = default;
};

class Files {
 public:
  virtual ~Files() = default;

  // Appends `folder` + separator + name for every direct subfolder, in the
  // order the system lists them, never "." or "..", and returns true; a
  // missing folder adds nothing. Returns false, adding nothing, with `error`
  // naming the folder and the cause, when the folder is there but cannot
  // be searched (no permission).
  virtual bool list_subfolders(const std::string& folder,
                               std::vector<std::string>& out,
                               std::string& error) = 0;
  // On success stores the folder's last-write time in local time and returns
  // true; on failure fills `failure` and returns false.
  virtual bool last_write_time(const std::string& folder, LocalTime& time,
                               SystemFailure& failure) = 0;

  // Appends the name (not the path) of every plain file directly in
  // `folder`, in the order the system lists them, and returns true. Returns
  // false, adding nothing, with `error` naming the folder and the cause,
  // when the folder cannot be listed.
  virtual bool list_files(const std::string& folder,
                          std::vector<std::string>& names,
                          std::string& error) = 0;

  // A thing the system lists but cannot open as a file or a folder (a FIFO,
  // a socket) is `other`.
  virtual PathKind path_kind(const std::string& path) = 0;

  // Makes the bytes of a regular file no longer than `max_size` readable
  // through `view` and returns `read`. Checks the size first and never waits
  // on a device or a pipe. Otherwise leaves `view` empty and sets `error` to
  // the file and the cause.
  virtual ReadOutcome view_file(const std::string& path, std::size_t max_size,
                                std::unique_ptr<FileView>& view,
                                std::string& error) = 0;
  // Hands a regular file's bytes to `sink` in order, a block at a time, so a
  // file of any length is read in little memory. Outcomes as view_file's,
  // without a size limit; after a failure `sink` may have seen a part.
  virtual ReadOutcome read_chunks(const std::string& path,
                                  const ChunkSink& sink,
                                  std::string& error) = 0;
  // Writes `pieces`, one after the other, to a new file at `path` and
  // flushes it to disk. Never writes over, through or in place of anything
  // standing at `path`: that is `name_taken`. On failure removes what it
  // wrote and describes the cause in `error`.
  virtual CreateOutcome create_file(const std::string& path,
                                    const std::vector<ByteSpan>& pieces,
                                    std::string& error) = 0;
  // Copies the regular file `from` to a new file at `to` as create_file
  // writes, a block at a time. On failure nothing is left at `to`.
  virtual CreateOutcome copy_to_new_file(const std::string& from,
                                         const std::string& to,
                                         std::string& error) = 0;
  // Writes the bytes of `view` to a new file at `to` as create_file does,
  // a block at a time, letting go of each block's pages once it is written,
  // so a long file never takes its length in memory.
  virtual CreateOutcome write_view_to_new_file(FileView& view,
                                               const std::string& to,
                                               std::string& error) = 0;
  // Moves `from` over `to` in one step, replacing `to`. On failure both stay
  // as they were and `error` describes the cause.
  virtual bool replace_file(const std::string& from, const std::string& to,
                            std::string& error) = 0;
  // Gives `from` the name `to` in one step, only when nothing stands at `to`;
  // then `target_exists` and both stay as they were. `failed` sets `error`.
  virtual MoveOutcome move_if_absent(const std::string& from,
                                     const std::string& to,
                                     std::string& error) = 0;
  // Removes `path` only when it is proven a plain file, read-only or not;
  // never a folder, a link or what a link leads to. False when nothing was
  // removed.
  virtual bool remove_file(const std::string& path) = 0;

  // Takes the lock of `folder` for this process alone and stores the hold in
  // `lock`. Nothing in the folder takes part, so no file there can fake or
  // block it. Every spelling of one folder (a link to it, another case, a
  // short name) is the same lock. `busy` when another process holds it;
  // `denied` or `failed` (both with `error`) when it cannot be taken at
  // all, `failed` such as for a missing folder.
  virtual LockOutcome lock_folder(const std::string& folder,
                                  std::unique_ptr<HeldLock>& lock,
                                  std::string& error) = 0;

  // The local time now, for naming the files kept aside.
  virtual LocalTime local_time_now() = 0;
};

// Called once at start-up, before any file is written. On the host a file
// larger than the process may write then fails that write, which the run
// reports, rather than raising a signal that kills it with a half-written
// file left over. Windows has no such limit: nothing to do there.
void prepare_file_writes();

// The files of this system.
class SystemFiles final : public Files {
 public:
  bool list_subfolders(const std::string& folder, std::vector<std::string>& out,
                       std::string& error) override;
  bool last_write_time(const std::string& folder, LocalTime& time,
                       SystemFailure& failure) override;
  bool list_files(const std::string& folder, std::vector<std::string>& names,
                  std::string& error) override;
  PathKind path_kind(const std::string& path) override;
  ReadOutcome view_file(const std::string& path, std::size_t max_size,
                        std::unique_ptr<FileView>& view,
                        std::string& error) override;
  ReadOutcome read_chunks(const std::string& path, const ChunkSink& sink,
                          std::string& error) override;
  CreateOutcome create_file(const std::string& path,
                            const std::vector<ByteSpan>& pieces,
                            std::string& error) override;
  CreateOutcome copy_to_new_file(const std::string& from, const std::string& to,
                                 std::string& error) override;
  CreateOutcome write_view_to_new_file(FileView& view, const std::string& to,
                                       std::string& error) override;
  bool replace_file(const std::string& from, const std::string& to,
                    std::string& error) override;
  MoveOutcome move_if_absent(const std::string& from, const std::string& to,
                             std::string& error) override;
  bool remove_file(const std::string& path) override;
  LockOutcome lock_folder(const std::string& folder,
                          std::unique_ptr<HeldLock>& lock,
                          std::string& error) override;
  LocalTime local_time_now() override;
};

}  // namespace platform
