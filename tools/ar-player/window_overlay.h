#pragma once
// What the player's window draws over the view with the GUI pass: a hint of the keys, the legend of the
// keys while it is asked for, and a line while AR runs and recognises nothing ("looking for 3 pictures").

#include <string>

#include "platform/engine/engine_service.h"

namespace engine {
class Engine;
}

namespace armod {

class WindowOverlay : public engine::EngineService {
 public:
  // After the GUI pass has started, so its labels are of this pass.
  static constexpr engine::ServiceOrder kServiceOrder = static_cast<engine::ServiceOrder>(900);

  explicit WindowOverlay(engine::Engine& engine) : engine_(engine) {}

  void ToggleLegend() { legend_ = !legend_; }
  bool LegendShown() const { return legend_; }

  // "looking for N pictures" while an AR session runs with N image targets and none is recognised; empty
  // otherwise.
  static std::string LookingLine(engine::Engine& engine);

  void OnGuiPass() override;

 private:
  engine::Engine& engine_;
  bool legend_ = false;
};

}  // namespace armod
