// Frame cost of the engine: many idle scripts, and copying a large template.

#include <benchmark/benchmark.h>

#include "platform/engine/engine.h"
#include "platform/engine/script.h"

namespace {

// OnFrame is empty, so what gets timed is the engine's own work of stepping the scripts.
class Idle : public engine::Script {
 protected:
  void OnFrame() override {}
};

class Holder : public engine::Script {
 public:
  engine::Ref<engine::SceneObject> sibling;
  template <class V>
  void Fields(V& v) {
    v("sibling", sibling);
  }
};

void FrameWithIdleScripts(benchmark::State& state) {
  engine::Engine engine;
  const auto count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) engine.CreateObject("o").AddComponent<Idle>();
  // One step ahead of the loop keeps the new scripts' first frame out of the timing.
  engine.Step(0.016f);
  for (auto _ : state) engine.Step(0.016f);
  state.counters["scripts"] = count;
}
BENCHMARK(FrameWithIdleScripts)->Arg(10000)->Unit(benchmark::kMicrosecond);

void CopyTemplate(benchmark::State& state) {
  engine::Engine engine;
  auto root = engine.CreateTemplate("root");
  const auto count = static_cast<int>(state.range(0));
  engine::SceneObject* previous = nullptr;
  // A tree of groups of ten, each object carrying a script that refers to a sibling inside the template.
  std::vector<engine::SceneObject*> groups{root.get()};
  // Starts at 1 because the root counts as the first object: an argument of 1000 makes 999 more.
  for (int i = 1; i < count; ++i) {
    // Objects 1 to 10 go under groups[0], the root, and 11 to 20 under groups[1], which is object
    // 1.
    auto& parent = *groups[static_cast<std::size_t>(i - 1) / 10];
    auto& object = engine.CreateObject("o" + std::to_string(i), &parent.GetTransform());
    // Null for object 1; object 11 refers to object 10, which has another parent.
    object.AddComponentWith<Holder>([&](Holder& h) { h.sibling = previous; });
    previous = &object;
    groups.push_back(&object);
  }
  for (auto _ : state) {
    auto& copy = engine.Instantiate(*root);
    benchmark::DoNotOptimize(&copy);
    // Removing the copy is untimed, and keeps copies from piling up across iterations.
    state.PauseTiming();
    engine.Destroy(copy);
    engine.Step(0.016f);
    state.ResumeTiming();
  }
  state.counters["objects"] = count;
}
BENCHMARK(CopyTemplate)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
