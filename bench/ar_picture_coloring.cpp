// Picture colouring's texels: one 256 x 256 paint from a 640 x 480 camera picture in which the picture
// covers about a tenth of the width, as each of 20 models side by side does; against copying the same
// number of texels from one buffer to another.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ar/picture_coloring.h"
#include "platform/engine/math.h"

namespace {

constexpr int kCameraWidth = 640;
constexpr int kCameraHeight = 480;
constexpr int kTexture = 256;

std::vector<std::uint8_t> CameraPicture() {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kCameraWidth) * kCameraHeight * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 1920);
  return pixels;
}

void CopyTexels(benchmark::State& state) {
  const std::vector<std::uint8_t> from(static_cast<std::size_t>(kTexture) * kTexture * 3, 1);
  std::vector<std::uint8_t> to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * from.size()));
}
BENCHMARK(CopyTexels)->Unit(benchmark::kMicrosecond);

// `state.range(0)` in tenths of a degree: the picture turned about the camera's up axis.
void PaintTexels(benchmark::State& state) {
  const std::vector<std::uint8_t> camera = CameraPicture();
  std::vector<std::uint8_t> texels(static_cast<std::size_t>(kTexture) * kTexture * 3);
  const engine::Quaternion facing =
      glm::angleAxis(glm::radians(static_cast<float>(state.range(0)) * 0.1f), engine::Vector3(0, 1, 0)) *
      glm::angleAxis(glm::radians(-90.0f), engine::Vector3(1, 0, 0));
  ar::ColoringPaint paint;
  paint.pictureToCamera = engine::TrsMatrix({0.06f, 0.05f, 0.5f}, facing, engine::Vector3(0.1f));
  paint.focalLength = {415.7f, 415.7f};
  paint.principalPoint = {320, 240};
  paint.cameraPixels = camera.data();
  paint.cameraWidth = kCameraWidth;
  paint.cameraHeight = kCameraHeight;
  paint.texels = texels.data();
  paint.width = kTexture;
  paint.height = kTexture;
  for (auto _ : state) {
    ar::PaintTexels(paint);
    benchmark::DoNotOptimize(texels.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * texels.size()));
}
BENCHMARK(PaintTexels)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
