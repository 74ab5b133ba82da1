#pragma once
// Reading the files of tests/data in the asset tests.

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/assets/image_codec.h"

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

// A small PNG whose header declares `width` x `height` pixels (its data holds far fewer).
inline std::vector<std::uint8_t> PngOfSize(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png = assets::EncodePng(assets::Image(8, 8, assets::TextureFormat::RGB24));
  // Width and height are the first fields of the IHDR chunk, big-endian, after signature and chunk header;
  // the chunk's CRC follows its 13 bytes of data.
  auto put = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  };
  put(16, width);
  put(20, height);
  put(29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));
  return png;
}

}  // namespace armod::testing
