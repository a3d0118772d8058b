// Host files: POSIX directory search and stat times, and file writes that
// are flushed to disk before anyone relies on them.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/files.h"
#include "platform/paths.h"

namespace platform {
namespace {

// Implements the host side of Files with POSIX calls. Every read goes through open_regular, which
// opens without blocking and turns away anything but a regular file; view_file then maps the file
// read-only, while read_chunks streams it through one 1 MiB buffer. Every write opens a new name
// with O_EXCL through open_new_file, writes, then fsyncs and closes with a check, unlinking the
// partial file on any failure; on success, and after each rename, the parent folder is fsynced so
// the new name lasts too. The folder lock is an flock on a descriptor of the folder itself, kept
// open by FolderHold. Error texts take the form "what: strerror text".
std::string errno_text(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// Owns one descriptor, -1 meaning none, and closes it on destruction; copying is deleted so no
// descriptor is closed twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Closes any held descriptor before taking the new one, which may be -1 when the open() passed
  // in failed.
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Closes now so a failing close (a late write error) can be reported.
  bool close_checked() {
    // fd_ becomes -1 before close() runs, so the destructor never closes again even when close
    // fails; errno then holds the cause for errno_text.
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

// write() may take fewer bytes than asked, so it loops: for 10 bytes, a write of 4 is followed by
// one of the remaining 6. EINTR retries; any other error returns false with errno left for the
// caller.
bool write_all(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_pieces(int fd, const std::vector<ByteSpan>& pieces) {
  for (const ByteSpan& piece : pieces) {
    if (!write_all(fd, piece.data, piece.size)) return false;
  }
  return true;
}

// tm_year counts from 1900 and tm_mon from 0, hence the offsets; nanoseconds are cut to whole
// milliseconds, so 999999999 ns gives 999.
LocalTime local_time_of(std::time_t seconds, long nanoseconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  LocalTime time;
  time.year = static_cast<std::uint16_t>(local.tm_year + 1900);
  time.month = static_cast<std::uint16_t>(local.tm_mon + 1);
  time.day_of_week = static_cast<std::uint16_t>(local.tm_wday);
  time.day = static_cast<std::uint16_t>(local.tm_mday);
  time.hour = static_cast<std::uint16_t>(local.tm_hour);
  time.minute = static_cast<std::uint16_t>(local.tm_min);
  time.second = static_cast<std::uint16_t>(local.tm_sec);
  time.milliseconds = static_cast<std::uint16_t>(nanoseconds / 1000000);
  return time;
}

// error is always set. ENOTDIR means a folder on the path is really a file, so it counts as
// missing, like ENOENT.
ReadOutcome open_failure(const std::string& path, int code, std::string& error) {
  error = errno_text(path, code);
  if (code == ENOENT || code == ENOTDIR) return ReadOutcome::missing;
  if (code == EACCES || code == EPERM) return ReadOutcome::denied;
  return ReadOutcome::failed;
}

// Opens a regular file for reading. Non-blocking, so a pipe or a device
// under the name cannot hold the run at open(); fstat() turns it away before
// anything is read.
ReadOutcome open_regular(const std::string& path, Fd& in, struct stat& info,
                         std::string& error) {
  // fstat() failures share the errno mapping of open() failures. O_NONBLOCK has no effect on reads
  // from a regular file, so it stays set.
  in.reset(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (in.get() < 0 || fstat(in.get(), &info) != 0) {
    return open_failure(path, errno, error);
  }
  // A folder opens fine read-only, so it is turned away here and reported as EISDIR.
  if (S_ISDIR(info.st_mode)) {
    error = errno_text(path, EISDIR);
    return ReadOutcome::failed;
  }
  if (!S_ISREG(info.st_mode)) {
    error = path + ": 不是普通文件(管道或设备)";
    return ReadOutcome::failed;
  }
  return ReadOutcome::read;
}

// Owns a read-only mapping of size_ bytes; size 0 stands for no mapping at all, and nothing is
// unmapped then.
class MappedView final : public FileView {
 public:
  MappedView(void* data, std::size_t size) : data_(data), size_(size) {}
  ~MappedView() override {
    if (size_ > 0) munmap(data_, size_);
  }
  const unsigned char* data() const override {
    return static_cast<const unsigned char*>(data_);
  }
  std::size_t size() const override { return size_; }
  // The mapping is of the file, read only: dropped pages come back from it.
  void let_go_of_pages() override {
    if (size_ > 0) madvise(data_, size_, MADV_DONTNEED);
  }
  // madvise needs a page-aligned address, so start is rounded down and end clamped to the mapping,
  // which also keeps offset + size from overflowing. With 4096-byte pages, offset 10000 and size
  // 5000 give start 8192 and end 15000, a length of 6808.
  void let_go_of_range(std::size_t offset, std::size_t size) override {
    if (offset >= size_) return;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t start = offset / page * page;
    const std::size_t end = size > size_ - offset ? size_ : offset + size;
    madvise(static_cast<char*>(data_) + start, end - start, MADV_DONTNEED);
  }

 private:
  void* data_;
  std::size_t size_;
};

// Makes a rename or a new name in `path`'s folder survive a power cut.
void sync_parent_folder(const std::string& path) {
  // Failures to open or fsync the folder are ignored.
  const std::string folder = folder_of(path);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// flock() is dropped by the kernel when the process dies, so a killed run
// never leaves the skin locked.
class FolderHold final : public HeldLock {
 public:
  // Owns the folder's descriptor; closing it in the destructor releases the flock.
  explicit FolderHold(int fd) : fd_(fd) {}
  ~FolderHold() override { close(fd_); }

 private:
  int fd_;
};

// Opens a file that did not exist at `path` for writing into `out`. O_EXCL
// fails on any link, one leading nowhere too, and follows none. On failure
// says why in `error` and returns the outcome to report.
bool open_new_file(const std::string& path, Fd& out, CreateOutcome& outcome,
                   std::string& error) {
  // Mode 0644 is still narrowed by the process umask.
  out.reset(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (out.get() >= 0) return true;
  const int code = errno;
  error = errno_text(path, code);
  // Only EEXIST means something stands at the name; every other errno is a plain failure.
  outcome = code == EEXIST ? CreateOutcome::name_taken : CreateOutcome::failed;
  return false;
}

}  // namespace

// With SIGXFSZ ignored, a write past the file size limit fails with EFBIG, which write_all
// reports, instead of killing the process.
void prepare_file_writes() { signal(SIGXFSZ, SIG_IGN); }

bool SystemFiles::list_subfolders(const std::string& folder,
                                  std::vector<std::string>& out,
                                  std::string& error) {
  // A missing folder, or a path through a file, lists nothing and still succeeds.
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return true;
    error = errno_text(folder, errno);
    return false;
  }
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = join_path(folder, name);
    struct stat info {};
    // stat() follows links, so a link to a folder is listed under the link's path; entries stat
    // cannot reach are skipped.
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      out.push_back(path);
    }
  }
  closedir(dir);
  return true;
}

// A missing folder is an error here, unlike in list_subfolders.
bool SystemFiles::list_files(const std::string& folder,
                             std::vector<std::string>& names,
                             std::string& error) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    error = errno_text(folder, errno);
    return false;
  }
  std::vector<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    struct stat info {};
    // fstatat on the open folder without following links, so a link to a file is not listed.
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(info.st_mode)) {
      found.push_back(entry->d_name);
    }
  }
  closedir(dir);
  // Names are appended only after the listing ends, so `names` receives nothing until the search
  // is finished.
  names.insert(names.end(), found.begin(), found.end());
  return true;
}

bool SystemFiles::last_write_time(const std::string& folder, LocalTime& time,
                                  SystemFailure& failure) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    failure = {"stat()", static_cast<unsigned>(errno)};
    return false;
  }
  // stat() follows links; st_mtim supplies the nanoseconds cut to milliseconds.
  time = local_time_of(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
  return true;
}

PathKind SystemFiles::path_kind(const std::string& path) {
  struct stat info {};
  // Any lstat failure, not only ENOENT, reads as missing; a link, whatever it leads to, falls
  // through to other.
  if (lstat(path.c_str(), &info) != 0) return PathKind::missing;
  if (S_ISREG(info.st_mode)) return PathKind::file;
  if (S_ISDIR(info.st_mode)) return PathKind::folder;
  return PathKind::other;
}

ReadOutcome SystemFiles::view_file(const std::string& path,
                                   std::size_t max_size,
                                   std::unique_ptr<FileView>& view,
                                   std::string& error) {
  // Emptied first so every failure leaves `view` empty.
  view.reset();
  Fd in(-1);
  struct stat info {};
  const ReadOutcome opened = open_regular(path, in, info, error);
  if (opened != ReadOutcome::read) return opened;
  // Compared as unsigned long long so the file size is never cut down to the width of size_t.
  if (static_cast<unsigned long long>(info.st_size) > max_size) {
    error = errno_text(path, EFBIG);
    return ReadOutcome::too_large;
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  // mmap rejects a length of 0, so an empty file gets a view with no mapping.
  if (size == 0) {
    view = std::make_unique<MappedView>(nullptr, 0);
    return ReadOutcome::read;
  }
  // The mapping outlives the descriptor, which Fd closes on return.
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, in.get(), 0);
  if (data == MAP_FAILED) {
    const int code = errno;
    error = errno_text(path, code);
    return code == ENOMEM ? ReadOutcome::no_memory : ReadOutcome::failed;
  }
  view = std::make_unique<MappedView>(data, size);
  return ReadOutcome::read;
}

ReadOutcome SystemFiles::read_chunks(const std::string& path,
                                     const ChunkSink& sink,
                                     std::string& error) {
  Fd in(-1);
  struct stat info {};
  const ReadOutcome opened = open_regular(path, in, info, error);
  if (opened != ReadOutcome::read) return opened;
  // One 1 MiB (1 << 20 bytes) buffer, reused for every block, so the sink must copy what it keeps.
  std::vector<unsigned char> buffer(1 << 20);
  for (;;) {
    const ssize_t n = read(in.get(), buffer.data(), buffer.size());
    // read() returning 0 is end of file.
    if (n == 0) return ReadOutcome::read;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno_text(path, errno);
      return ReadOutcome::failed;
    }
    sink(buffer.data(), static_cast<std::size_t>(n));
  }
}

CreateOutcome SystemFiles::create_file(const std::string& path,
                                      const std::vector<ByteSpan>& pieces,
                                      std::string& error) {
  Fd out(-1);
  // Set only when open_new_file returns false.
  CreateOutcome refused;
  if (!open_new_file(path, out, refused, error)) return refused;
  // Write, fsync and close run in that order and stop at the first failure, whose errno names the
  // cause before the partial file is unlinked.
  if (!write_pieces(out.get(), pieces) || fsync(out.get()) != 0 ||
      !out.close_checked()) {
    error = errno_text(path, errno);
    unlink(path.c_str());
    return CreateOutcome::failed;
  }
  sync_parent_folder(path);
  return CreateOutcome::created;
}

CreateOutcome SystemFiles::copy_to_new_file(const std::string& from,
                                            const std::string& to,
                                            std::string& error) {
  Fd out(-1);
  CreateOutcome refused;
  if (!open_new_file(to, out, refused, error)) return refused;
  // After a failed write, later chunks are skipped while reading goes on to the end; code keeps
  // the errno of that failure, which later calls would overwrite.
  bool written = true;
  int code = 0;
  const ReadOutcome read = read_chunks(
      from,
      [&](const unsigned char* data, std::size_t size) {
        if (written && !write_all(out.get(), data, size)) {
          written = false;
          code = errno;
        }
      },
      error);
  if (read == ReadOutcome::read && written &&
      (fsync(out.get()) != 0 || !out.close_checked())) {
    written = false;
    code = errno;
  }
  if (read != ReadOutcome::read || !written) {
    // When reading failed, read_chunks already described `from` in error, and it is kept.
    if (read == ReadOutcome::read) error = errno_text(to, code);
    unlink(to.c_str());
    return CreateOutcome::failed;
  }
  sync_parent_folder(to);
  return CreateOutcome::created;
}

CreateOutcome SystemFiles::write_view_to_new_file(FileView& view,
                                                  const std::string& to,
                                                  std::string& error) {
  Fd out(-1);
  CreateOutcome refused;
  if (!open_new_file(to, out, refused, error)) return refused;
  // 8 MiB (8 << 20 bytes) per block.
  constexpr std::size_t kBlock = std::size_t{8} << 20;
  bool written = true;
  for (std::size_t at = 0; written && at < view.size(); at += kBlock) {
    const std::size_t size = std::min(kBlock, view.size() - at);
    written = write_all(out.get(), view.data() + at, size);
    // Each block's pages are let go right after writing, so about one block of the view stays in
    // memory.
    view.let_go_of_range(at, size);
  }
  if (!written || fsync(out.get()) != 0 || !out.close_checked()) {
    error = errno_text(to, errno);
    unlink(to.c_str());
    return CreateOutcome::failed;
  }
  sync_parent_folder(to);
  return CreateOutcome::created;
}

bool SystemFiles::replace_file(const std::string& from, const std::string& to,
                               std::string& error) {
  // rename() replaces `to` in one step, or leaves both names as they were.
  if (rename(from.c_str(), to.c_str()) != 0) {
    error = errno_text(to, errno);
    return false;
  }
  sync_parent_folder(to);
  return true;
}

MoveOutcome SystemFiles::move_if_absent(const std::string& from,
                                        const std::string& to,
                                        std::string& error) {
  // RENAME_NOREPLACE makes the rename fail with EEXIST when `to` exists.
  int result = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                         RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // File systems without RENAME_NOREPLACE: a hard link is just as exclusive.
    result = link(from.c_str(), to.c_str());
    // link() also fails with EEXIST on an existing `to`; only after it succeeds is the old name
    // removed.
    if (result == 0) unlink(from.c_str());
  }
  if (result != 0) {
    if (errno == EEXIST) return MoveOutcome::target_exists;
    error = errno_text(to, errno);
    return MoveOutcome::failed;
  }
  sync_parent_folder(to);
  return MoveOutcome::moved;
}

bool SystemFiles::remove_file(const std::string& path) {
  // unlink() never follows a link; lstat() keeps links and folders out.
  struct stat info {};
  // unlink() runs only after lstat proves a regular file; a read-only file still goes, since
  // unlink depends on the folder's permissions.
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         unlink(path.c_str()) == 0;
}

LockOutcome SystemFiles::lock_folder(const std::string& folder,
                                     std::unique_ptr<HeldLock>& lock,
                                     std::string& error) {
  // O_DIRECTORY fails on anything but a folder and follows links, so a link to the folder locks
  // that same folder.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    error = errno_text(folder, code);
    return code == EACCES ? LockOutcome::denied : LockOutcome::failed;
  }
  // LOCK_NB makes a lock held elsewhere fail with EWOULDBLOCK instead of waiting.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    close(fd);
    if (code == EWOULDBLOCK) return LockOutcome::busy;
    error = errno_text(folder, code);
    return LockOutcome::failed;
  }
  // On success the descriptor passes to FolderHold; every failure path above closes it.
  lock = std::make_unique<FolderHold>(fd);
  return LockOutcome::locked;
}

LocalTime SystemFiles::local_time_now() {
  timespec now{};
  // Wall-clock time, since the result names files after the local time.
  clock_gettime(CLOCK_REALTIME, &now);
  return local_time_of(now.tv_sec, now.tv_nsec);
}

}  // namespace platform
