// Every input a fuzz target ever failed on, kept in regressions/<target>/,
// through the check that target runs: each must pass in both builds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/checks.h"

namespace {

using Check = std::string (*)(const std::uint8_t*, std::size_t);

void replay(const char* target, Check check) {
  const std::filesystem::path root = std::filesystem::u8path(SKINALPHA_FUZZ_REGRESSIONS);
  // The folder itself must be found, or a wrong path would pass with none.
  ASSERT_TRUE(std::filesystem::is_directory(root)) << root.u8string();
  const std::filesystem::path folder = root / target;
  if (!std::filesystem::is_directory(folder)) return;  // none kept yet
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(check(bytes.data(), bytes.size()), "") << entry.path().u8string();
  }
}

TEST(FuzzRegressions, EachKeptInputPassesItsTargetsCheck) {
  replay("decode", fuzz::check_decode);
  replay("mark", fuzz::check_mark);
  replay("writer", fuzz::check_writer);
  replay("deflate", fuzz::check_deflate);
  replay("opacity", fuzz::check_opacity);
}

}  // namespace
