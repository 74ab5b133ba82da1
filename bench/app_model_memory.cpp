// The model viewer's heap while 20 models load from the app data folder (StartAR to the last load report),
// against the bytes of the decoded meshes and pictures the loaded models use: the peak of the bytes held
// through operator new on any thread, what is still held once all are loaded, and what malloc holds then
// (C libraries included). Its own program, since it counts every allocation.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <set>

#include "app/include/armod/module.h"
#include "bench/model_viewer_content.h"
#include "platform/ar/image_target.h"
#include "platform/ar/target.h"
#include "platform/assets/material.h"
#include "platform/assets/mesh.h"
#include "platform/assets/texture2d.h"
#include "platform/graphics/mesh_filter.h"
#include "platform/graphics/mesh_renderer.h"

namespace {

std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> peak{0};

void* Counted(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  const std::int64_t now = held.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                           static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t was = peak.load(std::memory_order_relaxed);
  while (now > was && !peak.compare_exchange_weak(was, now, std::memory_order_relaxed)) {
  }
  return p;
}

void Uncounted(void* p) {
  if (p == nullptr) return;
  held.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t size) {
  return Counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size) {
  return Counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new(std::size_t size, std::align_val_t align) {
  const auto a = static_cast<std::size_t>(align);
  return Counted(std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a));
}
void* operator new[](std::size_t size, std::align_val_t align) {
  return operator new(size, align);
}
void operator delete(void* p) noexcept {
  Uncounted(p);
}
void operator delete[](void* p) noexcept {
  Uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Uncounted(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
  Uncounted(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
  Uncounted(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
  Uncounted(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
  Uncounted(p);
}

namespace {

using armod::bench::Content;
using armod::bench::kFrame;
using armod::bench::kModels;
using armod::bench::ModelOf;
using armod::bench::Viewer;

constexpr double kMegabyte = 1024.0 * 1024.0;

// Everything malloc holds for the program, the C libraries' allocations too (pictures in OpenCV matrices).
std::int64_t MallocBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

// The decoded meshes and pictures the models in the scene use, each counted once: vertex arrays and
// indices, target pictures and textures.
std::int64_t DecodedBytesInUse(engine::Engine& engine) {
  std::set<const assets::Mesh*> meshes;
  std::set<const assets::Texture2D*> textures;
  std::set<const ar::Target*> targets;
  for (const graphics::MeshFilter* filter : engine.FindObjectsOfType<graphics::MeshFilter>(true))
    if (const assets::Mesh* mesh = filter->mesh.Get()) meshes.insert(mesh);
  for (const graphics::MeshRenderer* renderer : engine.FindObjectsOfType<graphics::MeshRenderer>(true)) {
    if (const assets::Material* material = renderer->material.Get())
      if (const auto* texture = dynamic_cast<const assets::Texture2D*>(material->mainTexture.Get()))
        textures.insert(texture);
  }
  for (const ar::ImageTarget* target : engine.FindObjectsOfType<ar::ImageTarget>(true))
    if (target->Target()) targets.insert(target->Target().get());
  std::int64_t bytes = 0;
  for (const assets::Mesh* mesh : meshes) {
    bytes += static_cast<std::int64_t>(
        mesh->vertices.size() * sizeof(engine::Vector3) + mesh->normals.size() * sizeof(engine::Vector3) +
        mesh->uv.size() * sizeof(engine::Vector2) + mesh->indices.size() * sizeof(std::uint32_t));
  }
  for (const assets::Texture2D* texture : textures)
    bytes += static_cast<std::int64_t>(texture->Pixels().pixels.size());
  for (const ar::Target* target : targets)
    bytes += static_cast<std::int64_t>(target->Picture().Buffer().size());
  return bytes;
}

void HeapWhileTwentyModelsLoad(benchmark::State& state) {
  const Content content(ModelOf(state));
  double peakMegabytes = 0, afterMegabytes = 0, decodedMegabytes = 0, mallocMegabytes = 0;
  for (auto _ : state) {
    const std::int64_t before = held.load();
    const std::int64_t mallocBefore = MallocBytes();
    peak.store(before);
    {
      Viewer viewer(content);
      if (!viewer.StartArAndLoadAll()) {
        state.SkipWithError("the models did not load");
        return;
      }
      // Until the picture decodes and every other job of the load are done.
      viewer.module.Engine().WaitIdle();
      viewer.module.Step(kFrame);
      afterMegabytes = static_cast<double>(held.load() - before) / kMegabyte;
      peakMegabytes = static_cast<double>(peak.load() - before) / kMegabyte;
      mallocMegabytes = static_cast<double>(MallocBytes() - mallocBefore) / kMegabyte;
      decodedMegabytes = static_cast<double>(DecodedBytesInUse(viewer.module.Engine())) / kMegabyte;
    }
  }
  state.counters["heap_peak_MB"] = peakMegabytes;
  state.counters["heap_after_MB"] = afterMegabytes;
  state.counters["malloc_after_MB"] = mallocMegabytes;
  state.counters["decoded_MB"] = decodedMegabytes;
  state.counters["peak_per_decoded"] = peakMegabytes / decodedMegabytes;
  state.counters["after_per_decoded"] = afterMegabytes / decodedMegabytes;
}
BENCHMARK(HeapWhileTwentyModelsLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
