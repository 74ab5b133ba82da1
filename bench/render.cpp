// Drawing costs on the machine's GL (Mesa's software rasteriser where there is no GPU): a 1080x1920 frame
// of the glTF engine model shown 1, 5 and 20 times against an empty frame, a snapshot read back and
// encoded, and a 640x480 clip decoded by the video player's decoder against FFmpeg decoding it alone; and a
// frame of 1,000 quads alone against the same among 100,000 objects that draw nothing, which may cost at
// most twice as much: what draws is listed, the tree is not walked.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/assets/component_registry.h"
#include "platform/assets/gltf_loader.h"
#include "platform/assets/image_codec.h"
#include "platform/assets/model.h"
#include "platform/engine/camera.h"
#include "platform/engine/engine.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/model_objects.h"
#include "platform/graphics/primitives.h"
#include "platform/media/video_decoder.h"
#include "platform/media/video_writer.h"
#include "platform/render/renderer.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An engine drawing a 1080x1920 screen with a camera looking at `models` copies of the engine model.
struct Viewer {
  engine::Engine engine;
  // Owns what the loader returned, the model included. Declared after the engine, so it is
  // destroyed before it, but after the destructor's body has shut the engine down.
  std::vector<std::unique_ptr<engine::Object>> parts;
  bool drawing = false;

  explicit Viewer(int models) {
    engine.GetScreen().SetSize(1080, 1920);
    engine.GetScreen().Apply();
    drawing = engine.Service<render::Renderer>().Start();
    auto& camera = engine.CreateObject("Camera");
    camera.GetTransform().SetPosition({0, 0, -6});
    camera.AddComponent<engine::Camera>();
    if (models == 0) return;
    const auto bytes = ReadFile(fs::path(ARMOD_TEST_DATA_DIR) / "archives" / "2CylinderEngine.glb");
    assets::ResourceFile file{engine, "2CylinderEngine.glb", bytes, {}, nullptr};
    parts = assets::LoadGltf(file);
    const auto* model = dynamic_cast<const assets::Model*>(parts.front().get());
    for (int i = 0; i < models; ++i) {
      auto& holder = engine.CreateObject("Model" + std::to_string(i));
      // A grid of 4 across, so all twenty are in view.
      holder.GetTransform().SetPosition({(i % 4 - 1.5f) * 1.2f, (i / 4 - 2.0f) * 1.6f, 0});
      holder.GetTransform().SetLocalScale({0.003f, 0.003f, 0.003f});
      graphics::BuildModel(*model, holder);
    }
  }
  ~Viewer() { engine.Shutdown(); }
};

void BM_RenderFrame(benchmark::State& state) {
  Viewer viewer(static_cast<int>(state.range(0)));
  if (!viewer.drawing) {
    // SkipWithError only marks the run as failed; the return is what keeps the code below from
    // using a renderer that did not start.
    state.SkipWithError("no GL context on this machine");
    return;
  }
  for (auto _ : state) {
    viewer.engine.Step(1.0f / 60);
    // Drawing is finished only once GL has done the commands.
    viewer.engine.Service<render::Renderer>().Finish();
  }
  state.SetLabel(viewer.engine.Service<render::Renderer>().Describe());
}
// Measured in wall-clock time, because GL may draw on other threads or a GPU, which the main
// thread's CPU time would not show.
BENCHMARK(BM_RenderFrame)->Arg(0)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1080x1920 frame of 1,000 small quads in view, beside `range(0)` objects that draw nothing.
void BM_DrawAmongUndrawn(benchmark::State& state) {
  Viewer viewer(0);
  if (!viewer.drawing) {
    state.SkipWithError("no GL context on this machine");
    return;
  }
  engine::Engine& engine = viewer.engine;
  engine::SceneObject& drawn = engine.CreateObject("Drawn");
  for (int i = 0; i < 1000; ++i) {
    engine::SceneObject& quad = graphics::CreatePrimitiveQuad(engine, "Quad", &drawn.GetTransform());
    quad.GetTransform().SetLocalPosition({(i % 40 - 20) * 0.1f, (i / 40 - 12) * 0.2f, 0});
    quad.GetTransform().SetLocalScale({0.08f, 0.08f, 0.08f});
  }
  // Ten groups of 10,000: a scene's props, its UI and its bookkeeping objects.
  for (int group = 0; group < state.range(0) / 10000; ++group) {
    engine::SceneObject& holder = engine.CreateObject("Group" + std::to_string(group));
    for (int i = 0; i < 10000; ++i) engine.CreateObject("Undrawn", &holder.GetTransform());
  }
  engine.Step(1.0f / 60);
  for (auto _ : state) {
    engine.Step(1.0f / 60);
    engine.Service<render::Renderer>().Finish();
  }
  state.SetLabel(std::to_string(state.range(0)) + " objects not drawn");
}
BENCHMARK(BM_DrawAmongUndrawn)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SnapshotCapture(benchmark::State& state) {
  Viewer viewer(1);
  if (!viewer.drawing) {
    state.SkipWithError("no GL context on this machine");
    return;
  }
  const bool jpeg = state.range(0) == 1;
  for (auto _ : state) {
    viewer.engine.Step(1.0f / 60);
    const assets::Image& screen = viewer.engine.Service<graphics::Graphics>().Screen();
    auto bytes = jpeg ? assets::EncodeJpeg(screen, 90) : assets::EncodePng(screen);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetLabel(jpeg ? "frame + read back + JPEG" : "frame + read back + PNG");
}
BENCHMARK(BM_SnapshotCapture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 640x480 clip of 60 frames, made once and removed when the run ends.
struct ClipFile {
  std::string path;
  // The error code overload keeps a failed removal from throwing out of a destructor.
  ~ClipFile() {
    std::error_code ignored;
    fs::remove(path, ignored);
  }
};

const std::string& Clip() {
  // The lambda runs on the first call only, and later calls return the same path. The object is
  // built in place, so no temporary ClipFile exists whose destructor would delete the clip early.
  static const ClipFile clip{[] {
    const fs::path file =
        fs::temp_directory_path() / ("armod-bench-clip-" + std::to_string(std::random_device{}()) + ".mp4");
    media::VideoWriter writer(file.string(), 640, 480, 30);
    assets::Image image(640, 480, assets::TextureFormat::RGB24);
    for (int i = 0; i < 60; ++i) {
      for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
          std::uint8_t* p = image.PixelAt(x, y);
          // The cast wraps at 256: x = 300 in frame 0 gives 44. The i terms shift the pattern from
          // frame to frame, so the clip has motion to decode.
          p[0] = static_cast<std::uint8_t>(x + i * 4);
          p[1] = static_cast<std::uint8_t>(y + i * 2);
          p[2] = static_cast<std::uint8_t>((x ^ y) + i);
        }
      }
      writer.WriteFrame(image);
    }
    // Has to come before the path is handed out, as an MP4 cannot be read until its index is
    // written.
    writer.Finish();
    return file.string();
  }()};
  return clip.path;
}

void BM_VideoDecodeToRgba(benchmark::State& state) {
  // Opened once, outside the timing, whereas BM_FfmpegDecodeAlone opens container and codec again
  // in each iteration.
  media::VideoDecoder decoder(Clip());
  media::DecodedFrame frame;
  std::int64_t frames = 0;
  for (auto _ : state) {
    // The loop below leaves the decoder at the end of the clip, so each pass has to go back to the
    // start.
    decoder.Rewind();
    while (decoder.ReadFrame(frame)) ++frames;
  }
  // kIsRate divides the total by the elapsed time: 60 frames in a pass of 30 ms would show as
  // 2000.
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VideoDecodeToRgba)->Unit(benchmark::kMillisecond)->UseRealTime();

// FFmpeg alone: the same clip decoded to its own pixel format, nothing converted or copied.
void BM_FfmpegDecodeAlone(benchmark::State& state) {
  std::int64_t frames = 0;
  for (auto _ : state) {
    AVFormatContext* container = nullptr;
    if (avformat_open_input(&container, Clip().c_str(), nullptr, nullptr) < 0) {
      state.SkipWithError("cannot open the clip");
      return;
    }
    avformat_find_stream_info(container, nullptr);
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(container, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, container->streams[stream]->codecpar);
    // Has to be set before avcodec_open2, which sets up the decoder's threads. With 1, the figure
    // is for a single thread.
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    while (av_read_frame(container, packet) >= 0) {
      // A packet may yield no frame or several, since the decoder can hold frames back for
      // reordering; hence the inner loop runs until it has none to give.
      if (packet->stream_index == stream && avcodec_send_packet(context, packet) >= 0) {
        while (avcodec_receive_frame(context, picture) == 0) ++frames;
      }
      // Also done for packets of other streams, as each successful read hands over a reference
      // that must be released.
      av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended, so it gives up the frames it still
    // holds; without it they would be missing from the count.
    avcodec_send_packet(context, nullptr);
    while (avcodec_receive_frame(context, picture) == 0) ++frames;
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&container);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FfmpegDecodeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
