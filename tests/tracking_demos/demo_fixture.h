#pragma once
// A tracking demo scene loaded on the simulated device, with helpers to read its panel, press its
// controls and touch the screen as a user would.

#include <climits>
#include <string>

#include "platform/ar/map_system.h"
#include "platform/ar/sim/dense_mesh_simulator.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/ar/sim/point_field.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_service.h"
#include "tests/support/module_fixture.h"
#include "tracking_demos/tracking_demo_scenes.h"

namespace tracking_demos::testing {

class DemoTest : public armod::testing::ModuleTest {
 protected:
  // The demos use the name card's picture only, none of the model viewer's content.
  DemoTest() : ModuleTest(std::vector<std::string>{"tracking_demos"}) {}

  // The motion-tracking device never comes: the phone does not support it.
  static constexpr int kNeverCreated = INT_MAX;

  // Loads the scene and runs its first frame.
  void Load(const std::string& scene) {
    Sim();
    Engine().LoadScene(scene);
    StepFrames();
  }

  std::string Panel() {
    engine::SceneObject* status = Engine().Find("Canvas/Status");
    return status ? status->GetComponent<ui::Text>()->text : std::string("<no panel>");
  }

  template <class T>
  T& Controller() {
    T* found = Engine().FindObjectOfType<T>();
    if (!found) throw std::runtime_error("the scene has no such controller");
    return *found;
  }

  engine::Vector2 CentreOf(const std::string& control) {
    engine::SceneObject* object = Engine().Find("Canvas/" + control);
    if (!object) throw std::runtime_error("no control " + control);
    return object->GetComponent<ui::RectTransform>()->ScreenRect().Center();
  }
  void Press(const std::string& control) { Tap(CentreOf(control)); }

  engine::Vector2 ScreenCentre() {
    return {static_cast<float>(Engine().GetScreen().Width()) / 2,
            static_cast<float>(Engine().GetScreen().Height()) / 2};
  }

  ar::sim::PointField& Points() {
    Sim();
    return static_cast<ar::sim::PointField&>(*ar::MappingSystem::Of(Engine()).GetPointSensor());
  }
  ar::sim::DenseMeshSimulator& Mesher() {
    Sim();
    return static_cast<ar::sim::DenseMeshSimulator&>(*ar::MappingSystem::Of(Engine()).GetDenseMeshSource());
  }

  engine::Vector3 PositionOf(const std::string& path) {
    engine::SceneObject* object = Engine().Find(path);
    if (!object) throw std::runtime_error("no object " + path);
    return object->GetTransform().Position();
  }
};

}  // namespace tracking_demos::testing
