#pragma once
// The editor's start screen: the list of stored maps, the Create button that pulses while the list is
// empty, and the Edit and Preview buttons that follow the selection.

#include "platform/engine/color.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/script.h"
#include "platform/engine/task.h"
#include "platform/ui/button.h"

namespace SpatialMap_SparseSpatialMap {

class MapGridController;

class MainViewController : public engine::Script {
 public:
  static constexpr engine::Color kCreateNormal{0.2f, 0.58f, 0.988f, 1};
  static constexpr engine::Color kCreateHighlighted{0.192f, 0.557f, 0.949f, 1};
  static constexpr engine::Color kCreatePressed{0.157f, 0.455f, 0.773f, 1};
  static constexpr float kPulseLowest = 0.2f;
  // Saturation per second.
  static constexpr float kPulseRate = 0.2f;

  engine::Ref<ui::Button> Edit;
  engine::Ref<ui::Button> Preview;
  engine::Ref<ui::Button> Create;
  engine::Ref<engine::SceneObject> ClearPupup;
  engine::Ref<MapGridController> MapGrid;

  void EnableEdit(bool enable);
  void EnablePreview(bool enable);

  template <class V>
  void Fields(V& v) {
    v("Edit", Edit);
    v("Preview", Preview);
    v("Create", Create);
    v("ClearPupup", ClearPupup);
    v("MapGrid", MapGrid);
  }

 protected:
  void OnEnabled() override;

 private:
  engine::Task Twinkle(engine::Ref<ui::Button> button);
};

}  // namespace SpatialMap_SparseSpatialMap
