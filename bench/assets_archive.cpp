// Opening an archive that holds the 1.8 MB glTF engine model and copying its template, against only
// reading the archive's bytes from disk.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/assets/archive_contents.h"
#include "platform/assets/archive_store.h"
#include "platform/assets/component_registry.h"
#include "platform/engine/engine.h"
#include "platform/graphics/graphics_registration.h"

namespace {

const std::string kArchive = ARMOD_BENCH_ARCHIVE;

void BM_ReadArchiveBytes(benchmark::State& state) {
  engine::FileService files;
  for (auto _ : state) {
    auto bytes = files.ReadAllBytes(kArchive);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(files.ReadAllBytes(kArchive).size()));
}
BENCHMARK(BM_ReadArchiveBytes)->Unit(benchmark::kMillisecond);

// The same bytes with the C library alone, for a floor that no file service can beat.
void BM_ReadArchiveBytesStdio(benchmark::State& state) {
  for (auto _ : state) {
    std::FILE* file = std::fopen(kArchive.c_str(), "rb");
    std::fseek(file, 0, SEEK_END);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(file)));
    std::fseek(file, 0, SEEK_SET);
    benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_ReadArchiveBytesStdio)->Unit(benchmark::kMillisecond);

void BM_OpenArchiveAndCopyTemplate(benchmark::State& state) {
  engine::Engine engine;
  graphics::RegisterGraphicsTypes(engine.Service<assets::ComponentRegistry>());
  auto& store = engine.Service<assets::ArchiveStore>();
  for (auto _ : state) {
    assets::AssetArchive* archive = store.LoadFromFile(kArchive);
    engine::SceneObject& copy = engine.Instantiate(*archive->Template("ImageTarget-engine"));
    benchmark::DoNotOptimize(&copy);
    state.PauseTiming();
    engine.Destroy(copy);
    engine.Step(1.0f / 60);
    store.UnloadAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenArchiveAndCopyTemplate)->Unit(benchmark::kMillisecond);

// The main thread's share of an open in the app: the zip is read and checked on the request thread, the
// templates are built from its unpacked entries here.
void BM_BuildUnpackedArchiveAndCopyTemplate(benchmark::State& state) {
  engine::Engine engine;
  graphics::RegisterGraphicsTypes(engine.Service<assets::ComponentRegistry>());
  auto& store = engine.Service<assets::ArchiveStore>();
  const std::vector<std::uint8_t> zip = engine::FileService().ReadAllBytes(kArchive);
  for (auto _ : state) {
    state.PauseTiming();
    assets::ArchiveContents contents = assets::ReadArchiveContents(zip);
    state.ResumeTiming();
    assets::AssetArchive& archive = store.Load(std::move(contents), kArchive);
    engine::SceneObject& copy = engine.Instantiate(*archive.Template("ImageTarget-engine"));
    benchmark::DoNotOptimize(&copy);
    state.PauseTiming();
    engine.Destroy(copy);
    engine.Step(1.0f / 60);
    store.UnloadAll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildUnpackedArchiveAndCopyTemplate)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
