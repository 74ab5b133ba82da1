#pragma once
// Reading the files of tests/data in the asset tests.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace armod::testing {

inline std::filesystem::path TestData(const std::string& name) {
  return std::filesystem::path(ARMOD_TEST_DATA_DIR) / name;
}

inline std::filesystem::path TestArchive(const std::string& name) {
  return std::filesystem::path(ARMOD_TEST_ARCHIVE_DIR) / name;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace armod::testing
