// Windows files: wide directory search, folder times, and the Win32 create,
// move and delete calls, so paths keep every character whatever the
// system's ANSI code page is.
#include <windows.h>

#include <cwchar>
#include <vector>

#include "platform/files.h"
#include "platform/handle_win32.h"
#include "platform/paths.h"
#include "platform/text_win32.h"

namespace platform {
namespace {

std::string error_text(const std::string& what, DWORD code) {
  wchar_t* message = nullptr;
  FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                     FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0,
                 nullptr);
  std::string text = what + ": ";
  if (message != nullptr) {
    text += to_utf8(message);
    LocalFree(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' ||
                             text.back() == ' ')) {
      text.pop_back();
    }
  }
  return text + " (" + std::to_string(code) + ")";
}

// The system abandons a mutex whose holder dies, so a killed run never leaves
// the skin locked; the next run takes the abandoned mutex over.
class MutexHold final : public HeldLock {
 public:
  explicit MutexHold(HANDLE mutex) : mutex_(mutex) {}
  ~MutexHold() override { ReleaseMutex(mutex_.get()); }

 private:
  ScopedHandle mutex_;
};

// The lock's name comes from the folder's identity, not from its text: an
// 8.3 short name, a "\\?\" prefix, another case or a link all lead to the
// same volume serial number and file index, so every spelling meets the
// same mutex. Not covered: under Wine one folder reached through two drive
// letters (C: and Z: over the same Unix folder) may report two serial
// numbers and so take two locks; the skin found on its own and the client
// both go through C:.
bool mutex_name_for(const std::wstring& folder, std::wstring& name,
                    DWORD& code) {
  ScopedHandle handle(CreateFileW(
      folder.c_str(), FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION id{};
  if (!handle.valid() || !GetFileInformationByHandle(handle.get(), &id)) {
    code = GetLastError();
    return false;
  }
  if ((id.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    code = ERROR_DIRECTORY;
    return false;
  }
  wchar_t text[64];
  swprintf(text, 64, L"Local\\skinalpha-%08lx-%08lx%08lx",
           id.dwVolumeSerialNumber, id.nFileIndexHigh, id.nFileIndexLow);
  name = text;
  return true;
}

// The handle's own view of its name within the volume.
bool name_of(HANDLE handle, std::wstring& name) {
  std::vector<unsigned char> buffer(sizeof(FILE_NAME_INFO) + 65536);
  auto* info = reinterpret_cast<FILE_NAME_INFO*>(buffer.data());
  if (!GetFileInformationByHandleEx(handle, FileNameInfo, info,
                                    static_cast<DWORD>(buffer.size()))) {
    return false;
  }
  name.assign(info->FileName, info->FileNameLength / sizeof(wchar_t));
  return true;
}

// True when `file` is the entry named `path` itself. Wine opens a Unix link
// in the prefix as its target and shows it as a plain file; only the name the
// opened file reports then differs from its folder's name plus its own.
bool opened_as_named(HANDLE file, const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return false;
  ScopedHandle folder(CreateFileW(
      path.substr(0, slash == 2 && path[1] == L':' ? 3 : slash).c_str(),
      FILE_READ_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION folder_id{};
  BY_HANDLE_FILE_INFORMATION file_id{};
  std::wstring folder_name;
  std::wstring file_name;
  if (!folder.valid() || !GetFileInformationByHandle(folder.get(), &folder_id) ||
      !GetFileInformationByHandle(file, &file_id) ||
      !name_of(folder.get(), folder_name) || !name_of(file, file_name)) {
    return false;
  }
  if (folder_name.empty() || folder_name.back() != L'\\') folder_name += L'\\';
  // Exact case: under Wine a link to a file whose name differs only in case
  // reports that file's name, which a case-blind comparison takes for its own.
  // Both names come from the same opened folder, so a plain file matches.
  return folder_id.dwVolumeSerialNumber == file_id.dwVolumeSerialNumber &&
         file_name == folder_name + path.substr(slash + 1);
}

class MappedView final : public FileView {
 public:
  MappedView(void* data, std::size_t size) : data_(data), size_(size) {}
  ~MappedView() override {
    if (data_ != nullptr) UnmapViewOfFile(data_);
  }
  const unsigned char* data() const override {
    return static_cast<const unsigned char*>(data_);
  }
  std::size_t size() const override { return size_; }
  // On pages that were never locked, unlocking takes them out of the
  // working set (and says it failed, ERROR_NOT_LOCKED): the documented way
  // to give back a view's memory without unmapping it.
  void let_go_of_pages() override {
    if (data_ != nullptr) VirtualUnlock(data_, size_);
  }
  void let_go_of_range(std::size_t offset, std::size_t size) override {
    if (data_ == nullptr || offset >= size_) return;
    VirtualUnlock(static_cast<char*>(data_) + offset,
                  size > size_ - offset ? size_ - offset : size);
  }

 private:
  void* data_;
  std::size_t size_;
};

// Opens a regular file for reading, with the cause of a refusal told apart:
// Windows also says "access denied" for a folder, which is no refusal.
ReadOutcome open_for_reading(const std::string& path, DWORD share,
                             ScopedHandle& file, std::string& error) {
  const std::wstring wide = to_utf16(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = error_text(path, ERROR_DIRECTORY);
    return ReadOutcome::failed;
  }
  file.reset(CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    error = error_text(path, code);
    switch (code) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return ReadOutcome::missing;
      case ERROR_SHARING_VIOLATION:
      case ERROR_LOCK_VIOLATION:
        return ReadOutcome::in_use;
      case ERROR_ACCESS_DENIED:
        return ReadOutcome::denied;
      default:
        return ReadOutcome::failed;
    }
  }
  // A pipe or a device would make ReadFile wait or never end.
  if (GetFileType(file.get()) != FILE_TYPE_DISK) {
    error = error_text(path, ERROR_BAD_FILE_TYPE);
    file.reset();
    return ReadOutcome::failed;
  }
  return ReadOutcome::read;
}

bool write_all(HANDLE file, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!WriteFile(file, data, chunk, &done, nullptr) || done == 0) return false;
    data += done;
    size -= done;
  }
  return true;
}

CreateOutcome create_new(const std::string& path, ScopedHandle& file,
                         std::string& error) {
  file.reset(CreateFileW(to_utf16(path).c_str(), GENERIC_WRITE, 0, nullptr,
                         CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.valid()) return CreateOutcome::created;
  // CREATE_NEW follows no link. Under Wine it is the one call that sees a
  // Unix link leading nowhere, which it refuses as existing (80).
  const DWORD code = GetLastError();
  error = error_text(path, code);
  return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS
             ? CreateOutcome::name_taken
             : CreateOutcome::failed;
}

// Flushes and closes a file create_new made; on any failure so far, or now,
// deletes it (it is this run's own new file) and says why.
CreateOutcome finish_new(const std::string& path, ScopedHandle& file,
                         bool written, std::string& error) {
  if (written) written = FlushFileBuffers(file.get()) != 0;
  const DWORD code = written ? 0 : GetLastError();
  file.reset();
  if (!written) {
    DeleteFileW(to_utf16(path).c_str());
    error = error_text(path, code);
  }
  return written ? CreateOutcome::created : CreateOutcome::failed;
}

}  // namespace

void prepare_file_writes() {}

bool SystemFiles::list_subfolders(const std::string& folder,
                                  std::vector<std::string>& out,
                                  std::string& error) {
  WIN32_FIND_DATAW entry{};
  FindHandle search(FindFirstFileW(to_utf16(join_path(folder, "*")).c_str(), &entry));
  if (!search.valid()) {
    const DWORD code = GetLastError();
    // Nothing there (an empty drive root lists not even "."), or a file.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
        code == ERROR_DIRECTORY || code == ERROR_INVALID_NAME) {
      return true;
    }
    error = error_text(folder, code);
    return false;
  }
  do {
    const std::wstring name = entry.cFileName;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) continue;
    if (name == L"." || name == L"..") continue;
    out.push_back(join_path(folder, to_utf8(name)));
  } while (FindNextFileW(search.get(), &entry));
  return true;
}

bool SystemFiles::list_files(const std::string& folder,
                             std::vector<std::string>& names,
                             std::string& error) {
  WIN32_FIND_DATAW entry{};
  FindHandle search(
      FindFirstFileW(to_utf16(join_path(folder, "*")).c_str(), &entry));
  if (!search.valid()) {
    error = error_text(folder, GetLastError());
    return false;
  }
  std::vector<std::string> found;
  do {
    if ((entry.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
          FILE_ATTRIBUTE_DEVICE)) == 0) {
      found.push_back(to_utf8(entry.cFileName));
    }
  } while (FindNextFileW(search.get(), &entry));
  names.insert(names.end(), found.begin(), found.end());
  return true;
}

bool SystemFiles::last_write_time(const std::string& folder, LocalTime& time,
                                  SystemFailure& failure) {
  // Backup semantics is what lets CreateFileW open a directory.
  ScopedHandle handle(CreateFileW(to_utf16(folder).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                  nullptr));
  if (!handle.valid()) {
    // Named CreateFileA() on purpose: the box keeps the text users know and search for.
    failure = {"CreateFileA()", GetLastError()};
    return false;
  }
  FILETIME written{};
  if (!GetFileTime(handle.get(), nullptr, nullptr, &written)) {
    failure = {"GetFileTime()", GetLastError()};
    return false;
  }
  SYSTEMTIME utc{};
  SYSTEMTIME local{};
  FileTimeToSystemTime(&written, &utc);
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) local = utc;
  time = {local.wYear,   local.wMonth,  local.wDayOfWeek, local.wDay,
          local.wHour,   local.wMinute, local.wSecond,    local.wMilliseconds};
  return true;
}

PathKind SystemFiles::path_kind(const std::string& path) {
  const std::wstring wide = to_utf16(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Wine refuses the attributes of a Unix FIFO or socket (87) while its
    // folder lists it: something stands there that is neither file nor
    // folder. A wildcard would make the listing a search.
    if (wide.find_first_of(L"*?") != std::wstring::npos) return PathKind::missing;
    WIN32_FIND_DATAW entry{};
    FindHandle listed(FindFirstFileW(wide.c_str(), &entry));
    return listed.valid() ? PathKind::other : PathKind::missing;
  }
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::other;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::other;
  return PathKind::file;
}

ReadOutcome SystemFiles::view_file(const std::string& path,
                                   std::size_t max_size,
                                   std::unique_ptr<FileView>& view,
                                   std::string& error) {
  view.reset();
  // Nobody may write to the file while its bytes are viewed.
  ScopedHandle file;
  const ReadOutcome opened =
      open_for_reading(path, FILE_SHARE_READ | FILE_SHARE_DELETE, file, error);
  if (opened != ReadOutcome::read) return opened;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file.get(), &size)) {
    error = error_text(path, GetLastError());
    return ReadOutcome::failed;
  }
  if (static_cast<unsigned long long>(size.QuadPart) > max_size) {
    error = error_text(path, ERROR_FILE_TOO_LARGE);
    return ReadOutcome::too_large;
  }
  if (size.QuadPart == 0) {  // nothing to map
    view = std::make_unique<MappedView>(nullptr, 0);
    return ReadOutcome::read;
  }
  ScopedHandle mapping(
      CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  void* data = mapping.valid()
                   ? MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0)
                   : nullptr;
  if (data == nullptr) {
    const DWORD code = GetLastError();
    error = error_text(path, code);
    return code == ERROR_NOT_ENOUGH_MEMORY || code == ERROR_OUTOFMEMORY ||
                   code == ERROR_COMMITMENT_LIMIT
               ? ReadOutcome::no_memory
               : ReadOutcome::failed;
  }
  view = std::make_unique<MappedView>(data,
                                      static_cast<std::size_t>(size.QuadPart));
  return ReadOutcome::read;
}

ReadOutcome SystemFiles::read_chunks(const std::string& path,
                                     const ChunkSink& sink,
                                     std::string& error) {
  ScopedHandle file;
  const ReadOutcome opened = open_for_reading(
      path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, file, error);
  if (opened != ReadOutcome::read) return opened;
  std::vector<unsigned char> buffer(1 << 20);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                  &got, nullptr)) {
      // A byte range another program has locked.
      const DWORD code = GetLastError();
      error = error_text(path, code);
      return code == ERROR_LOCK_VIOLATION ? ReadOutcome::in_use
                                          : ReadOutcome::failed;
    }
    if (got == 0) return ReadOutcome::read;
    sink(buffer.data(), got);
  }
}

CreateOutcome SystemFiles::create_file(const std::string& path,
                                      const std::vector<ByteSpan>& pieces,
                                      std::string& error) {
  ScopedHandle file;
  const CreateOutcome created = create_new(path, file, error);
  if (created != CreateOutcome::created) return created;
  bool written = true;
  for (const ByteSpan& piece : pieces) {
    if (written) written = write_all(file.get(), piece.data, piece.size);
  }
  return finish_new(path, file, written, error);
}

CreateOutcome SystemFiles::copy_to_new_file(const std::string& from,
                                            const std::string& to,
                                            std::string& error) {
  ScopedHandle file;
  const CreateOutcome created = create_new(to, file, error);
  if (created != CreateOutcome::created) return created;
  bool written = true;
  const ReadOutcome read = read_chunks(
      from,
      [&](const unsigned char* data, std::size_t size) {
        if (written) written = write_all(file.get(), data, size);
      },
      error);
  if (read != ReadOutcome::read) {
    file.reset();
    DeleteFileW(to_utf16(to).c_str());
    return CreateOutcome::failed;
  }
  return finish_new(to, file, written, error);
}

CreateOutcome SystemFiles::write_view_to_new_file(FileView& view,
                                                  const std::string& to,
                                                  std::string& error) {
  ScopedHandle file;
  const CreateOutcome created = create_new(to, file, error);
  if (created != CreateOutcome::created) return created;
  constexpr std::size_t kBlock = std::size_t{8} << 20;
  bool written = true;
  for (std::size_t at = 0; written && at < view.size(); at += kBlock) {
    const std::size_t size =
        view.size() - at < kBlock ? view.size() - at : kBlock;
    written = write_all(file.get(), view.data() + at, size);
    view.let_go_of_range(at, size);
  }
  return finish_new(to, file, written, error);
}

bool SystemFiles::replace_file(const std::string& from, const std::string& to,
                               std::string& error) {
  // Windows refuses to move over a read-only file and Wine does not; asking
  // first gives every system the same honest refusal.
  const DWORD attributes = GetFileAttributesW(to_utf16(to).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY)) {
    error = error_text(to, ERROR_ACCESS_DENIED) + "，文件是只读的";
    return false;
  }
  if (!MoveFileExW(to_utf16(from).c_str(), to_utf16(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = error_text(to, GetLastError());
    return false;
  }
  return true;
}

MoveOutcome SystemFiles::move_if_absent(const std::string& from,
                                        const std::string& to,
                                        std::string& error) {
  if (MoveFileExW(to_utf16(from).c_str(), to_utf16(to).c_str(),
                  MOVEFILE_WRITE_THROUGH)) {
    return MoveOutcome::moved;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
    return MoveOutcome::target_exists;
  }
  error = error_text(to, code);
  return MoveOutcome::failed;
}

bool SystemFiles::remove_file(const std::string& path) {
  // Opened without following a link, and deleted through that same handle,
  // so what is checked is what goes.
  const std::wstring wide = to_utf16(path);
  ScopedHandle file(CreateFileW(
      wide.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
      nullptr));
  FILE_BASIC_INFO basic{};
  if (!file.valid() ||
      !GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic,
                                    sizeof basic) ||
      (basic.FileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
        FILE_ATTRIBUTE_DEVICE)) != 0 ||
      !opened_as_named(file.get(), wide)) {
    return false;
  }
  // Windows refuses to delete a read-only file, so a leftover of ours would
  // stay forever; it loses the bit first.
  if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO writable = basic;
    writable.FileAttributes &= ~FILE_ATTRIBUTE_READONLY;
    if (writable.FileAttributes == 0) writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(file.get(), FileBasicInfo, &writable,
                                    sizeof writable)) {
      return false;
    }
  }
  FILE_DISPOSITION_INFO dispose{TRUE};
  if (SetFileInformationByHandle(file.get(), FileDispositionInfo, &dispose,
                                 sizeof dispose)) {
    return true;
  }
  if (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) {
    SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic);
  }
  return false;
}

LockOutcome SystemFiles::lock_folder(const std::string& folder,
                                     std::unique_ptr<HeldLock>& lock,
                                     std::string& error) {
  std::wstring name;
  DWORD code = 0;
  if (!mutex_name_for(to_utf16(folder), name, code)) {
    error = error_text(folder, code);
    return code == ERROR_ACCESS_DENIED ? LockOutcome::denied
                                       : LockOutcome::failed;
  }
  ScopedHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
  if (!mutex.valid()) {
    error = error_text(folder, GetLastError());
    return LockOutcome::failed;
  }
  switch (WaitForSingleObject(mutex.get(), 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // its holder died: the skin is free
      lock = std::make_unique<MutexHold>(mutex.release());
      return LockOutcome::locked;
    case WAIT_TIMEOUT:
      return LockOutcome::busy;
    default:
      error = error_text(folder, GetLastError());
      return LockOutcome::failed;
  }
}

LocalTime SystemFiles::local_time_now() {
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return {local.wYear,   local.wMonth,  local.wDayOfWeek, local.wDay,
          local.wHour,   local.wMinute, local.wSecond,    local.wMilliseconds};
}

}  // namespace platform
