// What each fuzz target holds true of any input, as plain functions: the
// fuzzer calls them through libFuzzer's entry, the unit tests on every file
// kept in regressions/<target>/. Each returns "" when the input passes, or
// what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

std::string check_decode(const std::uint8_t* data, std::size_t size);
std::string check_mark(const std::uint8_t* data, std::size_t size);
std::string check_writer(const std::uint8_t* data, std::size_t size);
std::string check_deflate(const std::uint8_t* data, std::size_t size);
std::string check_opacity(const std::uint8_t* data, std::size_t size);

// Takes the input's bytes from the front, as the targets read their
// settings; past the end every byte is 0.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t take() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::uint32_t take16() { return take() | static_cast<std::uint32_t>(take()) << 8; }
};

inline int verdict(const std::string& failure) {
  if (failure.empty()) return 0;
  std::fprintf(stderr, "check failed: %s\n", failure.c_str());
  std::abort();
}

}  // namespace fuzz

// The libFuzzer entry of the target built from this file; the unit tests
// compile the same file without it.
#ifdef SKINALPHA_FUZZ_TARGET
#define SKINALPHA_FUZZ_ENTRY(check)                                              \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    return fuzz::verdict(fuzz::check(data, size));                             \
  }
#else
#define SKINALPHA_FUZZ_ENTRY(check)
#endif
