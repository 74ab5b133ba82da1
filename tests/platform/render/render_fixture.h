/*
 * Builds a small scene for drawing tests: set-up sizes the screen and starts the renderer, and the
 * helpers then add a camera, coloured cubes and their materials as engine objects. A test steps
 * frames before it reads a pixel from the screen's image, and ColorNear compares that pixel with
 * the expected colour. The fixture owns the materials while the mesh renderers are given their
 * addresses, so a material lasts as long as its test.
 */
#pragma once
// An engine that draws on a small screen, headless, with a camera looking along +Z from z = -5, and
// helpers to place things and read the drawn pixels. Tests skip, saying why, where no GL context exists.

#include <string>

#include "platform/assets/builtin_resources.h"
#include "platform/assets/material.h"
#include "platform/assets/mesh.h"
#include "platform/engine/camera.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/mesh_filter.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/render/renderer.h"
#include "tests/support/engine_fixture.h"

namespace render::testing {

class RenderTest : public armod::testing::EngineTest {
 public:
  static constexpr int kWidth = 160;
  static constexpr int kHeight = 120;

 protected:
  void SetUp() override {
    Engine().GetScreen().SetSize(kWidth, kHeight);
    Engine().GetScreen().Apply();
    renderer_ = &Engine().Service<Renderer>();
    // GTEST_SKIP returns from SetUp and GoogleTest then leaves out the test body, so no test runs
    // with a renderer that failed to start.
    if (!renderer_->Start()) GTEST_SKIP() << "no GL context on this machine: " << renderer_->OffReason();
  }

  Renderer& GetRenderer() { return *renderer_; }

  engine::Camera& AddCamera(std::string name = "Camera", engine::Color background = {0, 0, 0, 1}) {
    engine::SceneObject& object = Engine().CreateObject(std::move(name));
    object.GetTransform().SetPosition({0, 0, -5});
    auto* camera = object.AddComponentWith<engine::Camera>([&](engine::Camera& c) {
      c.clearFlags = engine::CameraClearFlags::SolidColor;
      c.backgroundColor = background;
    });
    return *camera;
  }

  assets::Material& NewMaterial(engine::Color color) {
    // Each material is allocated on its own, so the reference returned stays valid when the vector
    // grows and moves its pointers.
    materials_.push_back(std::make_unique<assets::Material>("Test"));
    materials_.back()->color = color;
    return *materials_.back();
  }

  engine::SceneObject& AddCube(engine::Vector3 position, engine::Color color, std::string name = "Cube") {
    engine::SceneObject& object = Engine().CreateObject(std::move(name));
    object.GetTransform().SetPosition(position);
    auto& resources = Engine().Service<assets::BuiltinResources>();
    object.AddComponentWith<graphics::MeshFilter>([&](graphics::MeshFilter& f) {
      f.mesh = resources.Load<assets::Mesh>(assets::BuiltinResources::kCubeMesh);
    });
    assets::Material& material = NewMaterial(color);
    object.AddComponentWith<graphics::MeshRenderer>(
        [&](graphics::MeshRenderer& r) { r.material = &material; });
    return object;
  }

  // x runs from 0 to 159 and y from 0 to 119, counted upwards from the bottom row.
  engine::Color32 Pixel(int x, int y) {
    const assets::Image& screen = Engine().Service<graphics::Graphics>().Screen();
    const std::uint8_t* p = screen.PixelAt(x, y);
    return {p[0], p[1], p[2], p[3]};
  }

 private:
  Renderer* renderer_ = nullptr;
  std::vector<std::unique_ptr<assets::Material>> materials_;
};

// Rasterisers differ by a few values; colours are compared with this much room.
inline ::testing::AssertionResult ColorNear(engine::Color32 actual, engine::Color32 expected,
                                            int tolerance = 6) {
  // The channels widen to int, so a difference may go below zero without wrapping. A difference of
  // exactly 6 still passes and 7 fails; alpha is not compared.
  const auto off = [&](int a, int b) { return std::abs(a - b) > tolerance; };
  if (off(actual.r, expected.r) || off(actual.g, expected.g) || off(actual.b, expected.b)) {
    return ::testing::AssertionFailure()
           << "(" << int(actual.r) << ", " << int(actual.g) << ", " << int(actual.b) << ") is not near ("
           << int(expected.r) << ", " << int(expected.g) << ", " << int(expected.b) << ")";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace render::testing
