// Ray casts against a scene of box colliders; every cast first brings the colliders to their transforms.

#include <benchmark/benchmark.h>

#include "platform/engine/engine.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"

namespace {

void BM_RaycastAmongColliders(benchmark::State& state) {
  engine::Engine engine;
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    auto& box = engine.CreateObject("box");
    box.GetTransform().SetPosition({static_cast<float>(i % 32) * 2, static_cast<float>(i / 32) * 2, 10});
    box.AddComponent<physics::BoxCollider>();
  }
  auto& world = engine.Service<physics::PhysicsWorld>();
  for (auto _ : state) {
    auto hit = world.Raycast(engine::Ray{{0, 0, 0}, {0, 0, 1}});
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_RaycastAmongColliders)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
