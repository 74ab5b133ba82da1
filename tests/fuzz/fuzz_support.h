#pragma once
// Shared by the fuzz targets. Each target is one function, LLVMFuzzerTestOneInput, that libFuzzer calls
// in the fuzz preset and replay_main.cpp calls for every corpus file in the normal suite. A target returns
// 0 for any input it refuses cleanly; a crash, a sanitizer report or a broken round trip (FuzzCheck) is a
// finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/engine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace armod::fuzz {

// Stops the run with a message when a property that must hold for every accepted input does not.
inline void FuzzCheck(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

inline std::span<const std::uint8_t> Bytes(const std::uint8_t* data, std::size_t size) {
  return {data, size};
}

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A file of tests/data, read once by the targets that pack real side files beside the fuzzed one.
inline std::vector<std::uint8_t> TestDataFile(const std::string& name) {
  std::ifstream in(std::filesystem::path(ARMOD_TEST_DATA_DIR) / name, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "fuzz: test data file %s is missing\n", name.c_str());
    std::abort();
  }
  return {std::istreambuf_iterator<char>(in), {}};
}

// An engine for one input, shut down at the end of it. Its log stays in memory, so a run prints only
// findings.
class FuzzEngine {
 public:
  FuzzEngine() = default;
  FuzzEngine(const FuzzEngine&) = delete;
  FuzzEngine& operator=(const FuzzEngine&) = delete;
  ~FuzzEngine() { engine_.Shutdown(); }
  engine::Engine& operator*() { return engine_; }
  engine::Engine* operator->() { return &engine_; }

 private:
  engine::Engine engine_;
};

}  // namespace armod::fuzz
