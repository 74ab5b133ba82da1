#pragma once
// A component type and a clip resource that only the tests register, standing in for other modules'.

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/assets/component_registry.h"
#include "platform/engine/event.h"
#include "platform/engine/operation.h"
#include "platform/graphics/graphics_registration.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_registration.h"

namespace armod::testing {

class TestClip : public engine::Object {
 public:
  std::size_t samples = 0;
};

class TestSpeaker : public engine::Component {
 public:
  engine::Ref<TestClip> clip;
  float volume = 1;
  engine::Ref<engine::SceneObject> target;
  engine::Ref<physics::BoxCollider> collider;
  engine::Event<TestSpeaker> clicked;
  int played = 0;

  void Play() { ++played; }
  engine::OperationList Operations() const override {
    static const engine::Operation kOperations[] = {engine::MakeOperation("Play", &TestSpeaker::Play)};
    return kOperations;
  }
  // Its one field list: the template reader and the copy's re-aiming both come from it, so a reference
  // read from a template is re-aimed in every copy without being named anywhere else.
  template <class V>
  void Fields(V& v) {
    v("clip", clip);
    v("volume", volume);
    v("target", target);
    v("collider", collider);
    v("clicked", clicked);
  }
};

// Only the sample count of a 16-bit mono "RIFF....WAVE" file with its data chunk at byte 36.
inline std::vector<std::unique_ptr<engine::Object>> LoadTestClip(const assets::ResourceFile& file) {
  if (file.bytes.size() < 44 || std::memcmp(file.bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(file.bytes.data() + 8, "WAVE", 4) != 0) {
    throw std::runtime_error("not a WAV file");
  }
  auto clip = std::make_unique<TestClip>();
  clip->samples = (file.bytes.size() - 44) / 2;
  std::vector<std::unique_ptr<engine::Object>> out;
  out.push_back(std::move(clip));
  return out;
}

// The test's own types, and the graphics and physics modules', whose renderers and colliders the test
// archives use.
inline void RegisterTestTypes(assets::ComponentRegistry& registry) {
  graphics::RegisterGraphicsTypes(registry);
  physics::RegisterPhysicsTypes(registry);
  registry.Register<TestSpeaker>("TestSpeaker");
  registry.RegisterResourceLoader(".wav", LoadTestClip);
}

}  // namespace armod::testing
