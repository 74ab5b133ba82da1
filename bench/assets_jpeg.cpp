// JPEG encoding of a full-HD frame through assets::EncodeJpeg against libjpeg-turbo called directly.

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/assets/image_codec.h"

namespace {

constexpr int kQuality = 80;

// A 1920x1080 frame tiled from a real photo, so the encoder sees camera-like content.
const assets::Image& Frame() {
  static const assets::Image frame = [] {
    std::ifstream in(std::filesystem::path(ARMOD_TEST_DATA_DIR) / "pictures/messi5.jpg", std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    const assets::Image photo = assets::DecodeJpeg(bytes);
    assets::Image image(1920, 1080, assets::TextureFormat::RGB24);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const std::uint8_t* p = photo.PixelAt(x % photo.width, y % photo.height);
        std::copy_n(p, 3, image.PixelAt(x, y));
      }
    }
    return image;
  }();
  return frame;
}

void BM_EncodeJpegAssets(benchmark::State& state) {
  const assets::Image& frame = Frame();
  for (auto _ : state) {
    auto bytes = assets::EncodeJpeg(frame, kQuality);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_EncodeJpegAssets)->Unit(benchmark::kMillisecond);

// What a caller of libjpeg-turbo writes itself: one handle per encode, the same flags.
void BM_EncodeJpegTurboDirect(benchmark::State& state) {
  const assets::Image& frame = Frame();
  for (auto _ : state) {
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, frame.pixels.data(), frame.width, 0, frame.height, TJPF_RGB, &out, &size, TJSAMP_420,
                kQuality, TJFLAG_BOTTOMUP);
    benchmark::DoNotOptimize(out);
    tjFree(out);
    tjDestroy(handle);
  }
}
BENCHMARK(BM_EncodeJpegTurboDirect)->Unit(benchmark::kMillisecond);

// The same with a handle kept across encodes and the output buffer handed back each time.
void BM_EncodeJpegTurboDirectReusedHandle(benchmark::State& state) {
  const assets::Image& frame = Frame();
  tjhandle handle = tjInitCompress();
  for (auto _ : state) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, frame.pixels.data(), frame.width, 0, frame.height, TJPF_RGB, &out, &size, TJSAMP_420,
                kQuality, TJFLAG_BOTTOMUP);
    benchmark::DoNotOptimize(out);
    tjFree(out);
  }
  tjDestroy(handle);
}
BENCHMARK(BM_EncodeJpegTurboDirectReusedHandle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
