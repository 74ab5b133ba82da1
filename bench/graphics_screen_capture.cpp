// A 1080x1920 screen capture: what it costs the frame that asks for it (main-thread CPU time of that frame,
// the encode and the write running on the background worker), against libjpeg-turbo's encode plus the
// file's write on the calling thread, which a capture inside its frame would cost at the least.

#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/assets/image_codec.h"
#include "platform/engine/engine.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/screen_capture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1080;
constexpr int kHeight = 1920;

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A screen tiled from a real photo, so the encoders see camera-like content.
assets::Image Screen() {
  std::ifstream in(fs::path(ARMOD_TEST_DATA_DIR) / "pictures/messi5.jpg", std::ios::binary);
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
  const assets::Image photo = assets::DecodeJpeg(bytes);
  assets::Image image(kWidth, kHeight, assets::TextureFormat::RGBA32);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::uint8_t* p = photo.PixelAt(x % photo.width, y % photo.height);
      std::uint8_t* q = image.PixelAt(x, y);
      std::copy_n(p, 3, q);
      q[3] = 255;
    }
  }
  return image;
}

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "bench-screen-capture-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// The frame that asks for a capture: main-thread CPU time of its step, the worker drained outside the clock.
void BM_CaptureFrameMainThread(benchmark::State& state) {
  const bool png = state.range(0) != 0;
  TempFolder temp;
  engine::Engine engine;
  engine.SetAppDataFolder(temp.Path().string());
  engine.GetScreen().SetSize(kWidth, kHeight);
  engine.GetScreen().Apply();
  auto& graphics = engine.Service<graphics::Graphics>();
  auto& capture = engine.Service<graphics::ScreenCapture>();
  graphics.SetScreenContents(Screen());
  engine.Step(1.0f / 60.0f);
  for (auto _ : state) {
    capture.CaptureScreenshot(png ? "shot.png" : "shot.jpg");
    const double before = ThreadCpuSeconds();
    engine.Step(1.0f / 60.0f);
    state.SetIterationTime(ThreadCpuSeconds() - before);
    engine.WaitIdle();
  }
  engine.Shutdown();
}
BENCHMARK(BM_CaptureFrameMainThread)
    ->ArgName("png")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The baseline: libjpeg-turbo encodes the same screen and the file is written, all on this thread.
void BM_TurboEncodeAndWrite(benchmark::State& state) {
  TempFolder temp;
  const assets::Image screen = Screen();
  const fs::path path = temp.Path() / "shot.jpg";
  tjhandle handle = tjInitCompress();
  for (auto _ : state) {
    unsigned char* out = nullptr;
    unsigned long size = 0;
    tjCompress2(handle, screen.pixels.data(), screen.width, 0, screen.height, TJPF_RGBA, &out, &size,
                TJSAMP_420, graphics::ScreenCapture::kJpegQuality, TJFLAG_BOTTOMUP);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(out), static_cast<std::streamsize>(size));
    tjFree(out);
  }
  tjDestroy(handle);
}
BENCHMARK(BM_TurboEncodeAndWrite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
