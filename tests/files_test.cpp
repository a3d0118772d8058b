// The real file backend of this system on real temporary folders. The same
// cases run in both builds, so the Win32 backend is held to what the POSIX
// one does, on names no code page but Unicode can spell.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "codec/image_codec.h"
#include "fakes/fake_services.h"
#include "fakes/temp_folder.h"
#include "image/image_lock.h"
#include "image/safe_replace.h"
#include "image_files.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "skin/skin_folder.h"

namespace {

namespace fs = std::filesystem;
using fakes::fs_path;
using fakes::TempFolder;
using platform::join_path;
using testing_images::Bytes;
using testing_images::read_file;
using testing_images::write_file;

// Chinese, a CJK extension character (outside GBK and outside the BMP),
// Korean, and characters a command line would treat specially.
const std::string kUnicodeName = "皮肤 张三 𠀀 한국어 & 100%";

TEST(FolderListing, ListsSubfoldersOnlyButNeverDotEntries) {
  TempFolder root;
  std::vector<std::string> expected;
  std::vector<std::string> names{"a", ".hidden", "with space", kUnicodeName};
#if !defined(_WIN32)
  names.push_back("...");  // Win32 drops trailing dots from any name
#endif
  for (const std::string& name : names) {
    fs::create_directory(fs_path(root / name));
    expected.push_back(join_path(root.path(), name));
  }
  write_file(root / "main.png", {1});

  platform::SystemFiles files;
  std::vector<std::string> found;
  std::string error;
  EXPECT_TRUE(files.list_subfolders(root.path(), found, error)) << error;
  std::sort(found.begin(), found.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);

  // Nothing there is no failure: the client has made no skin yet.
  std::vector<std::string> kept{"kept"};
  EXPECT_TRUE(files.list_subfolders(root / "missing", kept, error));
  EXPECT_TRUE(files.list_subfolders(root / "main.png", kept, error));
  EXPECT_EQ(kept, std::vector<std::string>{"kept"});

  // The plain files by name: no folder, no link.
  write_file(join_path(root / kUnicodeName, "main.20261211-104530.png"), {2});
  try {
    fs::create_symlink(fs_path(root / "main.png"), fs_path(root / "link.png"));
  } catch (const fs::filesystem_error&) {
  }
  std::vector<std::string> plain;
  EXPECT_TRUE(files.list_files(root.path(), plain, error)) << error;
  EXPECT_EQ(plain, std::vector<std::string>{"main.png"});
  EXPECT_FALSE(files.list_files(root / "missing", plain, error));
  EXPECT_NE(error.find("missing"), std::string::npos) << error;
  EXPECT_EQ(plain, std::vector<std::string>{"main.png"});
}

TEST(FolderTimes, RealFoldersPickTheOneWrittenLast) {
  TempFolder root;
  const std::string older = join_path(root.path(), "older");
  const std::string newer = join_path(root.path(), kUnicodeName);
  fs::create_directory(fs_path(older));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  fs::create_directory(fs_path(newer));

  platform::SystemFiles files;
  platform::LocalTime a;
  platform::LocalTime b;
  platform::SystemFailure failure;
  ASSERT_TRUE(files.last_write_time(older, a, failure));
  ASSERT_TRUE(files.last_write_time(newer, b, failure));
  EXPECT_TRUE(skin::is_earlier(a, b));
  if (skin::month_key(a) == skin::month_key(b)) {
    const long long apart = static_cast<long long>(skin::time_key(b)) - skin::time_key(a);
    EXPECT_GE(apart, 40);
    EXPECT_LE(apart, 10000);
  }

  std::string chosen;
  std::string unreadable;
  ASSERT_TRUE(
      skin::select_skin_folder(root.path(), files, chosen, unreadable, failure));
  EXPECT_EQ(chosen, newer);

  EXPECT_FALSE(files.last_write_time(root / "gone", a, failure));
  EXPECT_FALSE(failure.call.empty());
  EXPECT_NE(failure.code, 0u);
}

#if !defined(_WIN32)
TEST(FolderTimes, ReadsLocalTimeWithMilliseconds) {
  TempFolder root;
  const std::string folder = root / "skin";
  fs::create_directory(folder);
  timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);

  platform::SystemFiles files;
  platform::LocalTime t;
  platform::SystemFailure failure;
  ASSERT_TRUE(files.last_write_time(folder, t, failure));
  std::time_t seconds = 1700000000;
  std::tm expected{};
  localtime_r(&seconds, &expected);
  EXPECT_EQ(t.year, expected.tm_year + 1900);
  EXPECT_EQ(t.month, expected.tm_mon + 1);
  EXPECT_EQ(t.day, expected.tm_mday);
  EXPECT_EQ(t.hour, expected.tm_hour);
  EXPECT_EQ(t.minute, expected.tm_min);
  EXPECT_EQ(t.second, expected.tm_sec);
  EXPECT_EQ(t.milliseconds, 123);
  EXPECT_EQ(t.day_of_week, expected.tm_wday);
}
#endif

// The whole file through a view, as the transform reads an image.
platform::ReadOutcome view(platform::Files& files, const std::string& path,
                           std::size_t max_size, Bytes& bytes,
                           std::string& error) {
  std::unique_ptr<platform::FileView> view;
  const platform::ReadOutcome outcome =
      files.view_file(path, max_size, view, error);
  bytes = view ? Bytes(view->data(), view->data() + view->size()) : Bytes{};
  if (view) {
    // As the transform does once the decoder is past them: the pages come
    // back from the file.
    view->let_go_of_pages();
    EXPECT_EQ(Bytes(view->data(), view->data() + view->size()), bytes);
  }
  return outcome;
}

TEST(FileOperations, NewFilesAreWrittenWholeAndNeverOverAnything) {
  TempFolder root;
  fs::create_directory(fs_path(root / kUnicodeName));
  const std::string path = join_path(root / kUnicodeName, "main.png");
  const Bytes data = testing_images::noise(300000, 1);
  platform::SystemFiles files;
  std::string error;
  ASSERT_EQ(files.create_file(path, {{data.data(), data.size()}}, error),
            platform::CreateOutcome::created) << error;
  Bytes back;
  ASSERT_EQ(view(files, path, data.size(), back, error),
            platform::ReadOutcome::read) << error;
  EXPECT_EQ(back, data);

  const Bytes other = {1, 2, 3};
  EXPECT_EQ(files.create_file(path, {{other.data(), 1}, {other.data() + 1, 2}}, error),
            platform::CreateOutcome::name_taken);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_EQ(read_file(path), data);

  const std::string empty = join_path(root / kUnicodeName, "empty");
  ASSERT_EQ(files.create_file(empty, {}, error), platform::CreateOutcome::created)
      << error;
  ASSERT_EQ(view(files, empty, 0, back, error), platform::ReadOutcome::read);
  EXPECT_TRUE(back.empty());

  // A view's bytes are written whole, and never over anything.
  std::unique_ptr<platform::FileView> held;
  ASSERT_EQ(files.view_file(path, data.size(), held, error),
            platform::ReadOutcome::read) << error;
  const std::string kept = join_path(root / kUnicodeName, "main.kept.png");
  ASSERT_EQ(files.write_view_to_new_file(*held, kept, error),
            platform::CreateOutcome::created) << error;
  EXPECT_EQ(read_file(kept), data);
  EXPECT_EQ(Bytes(held->data(), held->data() + held->size()), data);
  EXPECT_EQ(files.write_view_to_new_file(*held, empty, error),
            platform::CreateOutcome::name_taken);
  EXPECT_TRUE(read_file(empty).empty());
  held.reset();

  // A copy is read and written a block at a time, and never over anything.
  const std::string copy = join_path(root / kUnicodeName, "main.png.bak");
  ASSERT_EQ(files.copy_to_new_file(path, copy, error),
            platform::CreateOutcome::created) << error;
  EXPECT_EQ(read_file(copy), data);
  EXPECT_EQ(files.copy_to_new_file(empty, copy, error),
            platform::CreateOutcome::name_taken);
  EXPECT_EQ(read_file(copy), data);
  EXPECT_EQ(files.copy_to_new_file(root / "missing", root / "new", error),
            platform::CreateOutcome::failed);
  EXPECT_EQ(files.path_kind(root / "new"), platform::PathKind::missing);
  std::size_t blocks = 0;
  back.clear();
  EXPECT_EQ(files.read_chunks(copy,
                              [&](const unsigned char* d, std::size_t n) {
                                ++blocks;
                                back.insert(back.end(), d, d + n);
                              },
                              error),
            platform::ReadOutcome::read);
  EXPECT_EQ(back, data);
  EXPECT_EQ(blocks, 1u);
}

TEST(FileOperations, ReadsAreBoundedAndNeverWait) {
  TempFolder root;
  const std::string path = root / kUnicodeName;
  write_file(path, {1, 2, 3});
  platform::SystemFiles files;
  std::string error;
  Bytes back{9};
  EXPECT_EQ(view(files, path, 2, back, error),
            platform::ReadOutcome::too_large);
  EXPECT_TRUE(back.empty());
  EXPECT_NE(error.find(path), std::string::npos) << error;

  // Longer than any image could be: refused from its size, nothing read.
  const std::string sparse = root / "sparse";
  write_file(sparse, {});
  fs::resize_file(fs_path(sparse), 3ull << 30);
  const auto start = std::chrono::steady_clock::now();
  Bytes none;
  EXPECT_EQ(view(files, sparse, image::largest_image_file(), none, error),
            platform::ReadOutcome::too_large);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(none.capacity(), 0u);

  error.clear();
  EXPECT_EQ(view(files, root / "missing", 9, back, error),
            platform::ReadOutcome::missing);
  EXPECT_NE(error.find(root / "missing"), std::string::npos) << error;
  fs::create_directory(fs_path(root / "folder"));
  EXPECT_EQ(view(files, root / "folder", 9, back, error),
            platform::ReadOutcome::failed);
#if defined(_WIN32)
  // Held open by another program that shares nothing.
  const HANDLE held = CreateFileW(fs_path(path).wstring().c_str(), GENERIC_READ,
                                  0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(view(files, path, 9, back, error), platform::ReadOutcome::in_use);
  CloseHandle(held);
#else
  // A pipe with no writer would hold a blocking open() forever.
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(view(files, root / "fifo", 9, back, error),
            platform::ReadOutcome::failed);
#endif
}

TEST(FileOperations, ReplaceTakesTheNewFileAndMoveIfAbsentNeverReplaces) {
  TempFolder root;
  const std::string target = root / (kUnicodeName + ".png");
  const std::string fresh = target + ".tmp";
  write_file(target, {1});
  write_file(fresh, {2, 2});
  platform::SystemFiles files;
  std::string error;
  ASSERT_TRUE(files.replace_file(fresh, target, error)) << error;
  EXPECT_EQ(read_file(target), (Bytes{2, 2}));
  EXPECT_EQ(files.path_kind(fresh), platform::PathKind::missing);

  write_file(fresh, {3});
  EXPECT_EQ(files.move_if_absent(fresh, target, error),
            platform::MoveOutcome::target_exists);
  EXPECT_EQ(read_file(target), (Bytes{2, 2}));
  EXPECT_EQ(read_file(fresh), Bytes{3});
  const std::string backup = target + ".bak";
  EXPECT_EQ(files.move_if_absent(fresh, backup, error),
            platform::MoveOutcome::moved) << error;
  EXPECT_EQ(read_file(backup), Bytes{3});
  EXPECT_EQ(fakes::names_in(root.path()),
            (std::vector<std::string>{kUnicodeName + ".png",
                                      kUnicodeName + ".png.bak"}));

  EXPECT_EQ(files.move_if_absent(root / "missing", root / "other", error),
            platform::MoveOutcome::failed);
  EXPECT_FALSE(files.replace_file(root / "missing", target, error));
  EXPECT_EQ(read_file(target), (Bytes{2, 2}));

  EXPECT_TRUE(files.remove_file(backup));
  EXPECT_FALSE(files.remove_file(backup));
}

#if defined(_WIN32)
// Runs a Unix shell command in `folder` and waits until the folder lists
// `name` under that very name (Wine finds any case of a name when opening),
// or half a second for no name. Wine's own calls make no link and no FIFO;
// a user's prefix may hold both.
bool run_unix(const std::string& folder, const std::string& command,
              const std::string& name = "") {
  std::wstring line = L"sh -c \"" + fs_path(command).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(L"Z:\\bin\\sh", &line[0], nullptr, nullptr, FALSE, 0,
                     nullptr, fs_path(folder).wstring().c_str(), &startup,
                     &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  for (int i = 0; i < 50; ++i) {
    const std::vector<std::string> names = fakes::names_in(folder);
    if (std::find(names.begin(), names.end(), name) != names.end()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (name.empty() && i == 4) return true;
  }
  return false;
}
#endif

// Makes `name` in `folder` a link to `target` (relative to the folder), under
// Wine one that Wine shows as a plain file.
bool make_link(const std::string& folder, const std::string& target,
               const std::string& name) {
#if defined(_WIN32)
  return run_unix(folder, "ln -s '" + target + "' '" + name + "'", name);
#else
  std::error_code failed;
  fs::create_symlink(fs_path(target), fs_path(join_path(folder, name)), failed);
  return !failed;
#endif
}

bool make_fifo(const std::string& folder, const std::string& name) {
#if defined(_WIN32)
  return run_unix(folder, "mkfifo '" + name + "'", name);
#else
  return mkfifo(join_path(folder, name).c_str(), 0644) == 0;
#endif
}

TEST(FileOperations, PathKindsDoNotFollowLinks) {
  TempFolder root;
  write_file(root / kUnicodeName, {1});
  fs::create_directory(fs_path(root / "folder"));
  platform::SystemFiles files;
  EXPECT_EQ(files.path_kind(root / kUnicodeName), platform::PathKind::file);
  EXPECT_EQ(files.path_kind(root / "folder"), platform::PathKind::folder);
  EXPECT_EQ(files.path_kind(root / "missing"), platform::PathKind::missing);
  std::error_code unsupported;
  fs::create_symlink(fs_path(root / "missing"), fs_path(root / "dangling"),
                     unsupported);
  if (!unsupported) {
    EXPECT_EQ(files.path_kind(root / "dangling"), platform::PathKind::other);
  }
  // Wine refuses a FIFO's attributes as if the name were wrong.
  ASSERT_TRUE(make_fifo(root.path(), "fifo"));
  EXPECT_EQ(files.path_kind(root / "fifo"), platform::PathKind::other);
#if defined(_WIN32)
  run_unix(root.path(), "rm fifo");  // std::filesystem::remove_all spins on it
#endif
}

TEST(SkinLocks, NoNameInTheSkinFakesBlocksOrLeadsTheLockOutside) {
  TempFolder root;
  const std::string skin = join_path(root.path(), kUnicodeName);
  fs::create_directory(fs_path(skin));
  const std::string image = join_path(skin, "main.png");
  write_file(image, {1});
  write_file(root / "outside", {5, 5});
#if defined(_WIN32)
  // Wine cannot see a link that leads nowhere; this one leads to a file that
  // a lock file opened to be deleted on close would take with it.
  const std::string lock_target = "../outside";
#else
  // Opening this one to create it would create the file it names.
  const std::string lock_target = "../created";
#endif
  // Under Wine a link leading nowhere cannot be made, only left so.
  write_file(root / "doomed", {6});
  // Wine would open this link as the user's file whose name differs only in
  // case, on a system that tells the two apart.
  const std::string cased = join_path(skin, "MAIN.PNG.BAK.TMP1");
  write_file(cased, {8});
  if (!make_link(skin, "../outside", "main.png.tmp") ||
      !make_link(skin, lock_target, "main.png.lock") ||
      !make_link(skin, "../doomed", "main.png.tmp2") ||
      !make_link(skin, "MAIN.PNG.BAK.TMP1", "main.png.bak.tmp1") ||
      !make_link(root.path(), kUnicodeName, "alias") ||
      !make_link(root.path(), ".", "here")) {
    GTEST_SKIP() << "no links here";
  }
  fs::remove(fs_path(root / "doomed"));
  // A read-only leftover of a killed run, and a folder where one would go.
  write_file(join_path(skin, "main.png.bak.tmp"), {7});
  fs::permissions(fs_path(join_path(skin, "main.png.bak.tmp")),
                  fs::perms::owner_write | fs::perms::group_write |
                      fs::perms::others_write,
                  fs::perm_options::remove);
  fs::create_directory(fs_path(join_path(skin, "main.png.tmp1")));

  platform::SystemFiles files;
  std::unique_ptr<platform::HeldLock> lock;
  fakes::FakeConsole console;
  const image::SkinFiles names = image::skin_files_for(image);
  ASSERT_TRUE(image::lock_image(files, console, names, lock));
  image::remove_leftovers(files, names);
  EXPECT_EQ(files.path_kind(join_path(skin, "main.png.bak.tmp")),
            platform::PathKind::missing);

  // Every spelling of the skin folder meets the lock; its parent does not.
  using platform::LockOutcome;
  std::vector<std::pair<std::string, LockOutcome>> spellings{
      {skin, LockOutcome::busy},
      {skin + "/", LockOutcome::busy},
      {join_path(skin, "."), LockOutcome::busy},
      {join_path(join_path(skin, ".."), kUnicodeName), LockOutcome::busy},
      {join_path(root.path(), "alias"), LockOutcome::busy},
      {join_path(join_path(root.path(), "here"), kUnicodeName), LockOutcome::busy},
      {root.path(), LockOutcome::locked},
  };
#if defined(_WIN32)
  const std::wstring wide = fs_path(skin).make_preferred().wstring();
  wchar_t short_name[1024];
  ASSERT_GT(GetShortPathNameW(wide.c_str(), short_name, 1024), 0u);
  EXPECT_NE(wide, short_name);
  for (const fs::path other : {L"\\\\?\\" + wide, std::wstring(short_name)}) {
    spellings.push_back({other.u8string(), LockOutcome::busy});
  }
#else
  spellings.push_back({root.path() + "//" + kUnicodeName, LockOutcome::busy});
  spellings.push_back({fs::relative(fs_path(skin)).u8string(), LockOutcome::busy});
#endif
  std::string error;
  std::thread([&] {
    for (const auto& [spelling, expected] : spellings) {
      std::unique_ptr<platform::HeldLock> second;
      EXPECT_EQ(files.lock_folder(spelling, second, error), expected) << spelling;
    }
  }).join();

  // Written beside what it may not remove.
  const Bytes data{2, 2};
  ASSERT_TRUE(image::replace_contents(files, image, names.image_temporaries,
                                      {{data.data(), data.size()}}, error)) << error;
  EXPECT_EQ(read_file(image), data);
  EXPECT_EQ(read_file(root / "outside"), (Bytes{5, 5}));
  EXPECT_FALSE(fs::exists(fs_path(root / "created")));
  EXPECT_FALSE(fs::exists(fs_path(root / "doomed")));
  EXPECT_EQ(read_file(cased), Bytes{8});
  EXPECT_FALSE(files.remove_file(join_path(skin, "main.png.tmp")));
  EXPECT_FALSE(files.remove_file(join_path(skin, "main.png.tmp1")));
  EXPECT_EQ(read_file(root / "outside"), (Bytes{5, 5}));
  std::vector<std::string> left{"MAIN.PNG.BAK.TMP1", "main.png",
                                "main.png.bak.tmp1", "main.png.lock",
                                "main.png.tmp", "main.png.tmp1", "main.png.tmp2"};
#if defined(_WIN32)
  left.pop_back();  // Wine lists no link that leads nowhere
#endif
  EXPECT_EQ(fakes::names_in(skin), left);

  lock.reset();
  ASSERT_EQ(files.lock_folder(skin, lock, error), platform::LockOutcome::locked);
  EXPECT_EQ(files.lock_folder(root / "missing", lock, error),
            platform::LockOutcome::failed);
  EXPECT_FALSE(error.empty());
#if defined(_WIN32)
  // Wine cannot remove the links: the temporary folder would stay behind.
  run_unix(root.path(), "rm alias here && cd '" + kUnicodeName +
                            "' && rm main.png.lock main.png.tmp main.png.tmp2 main.png.bak.tmp1");
#endif
}

}  // namespace
