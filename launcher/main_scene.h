#pragma once
// The samples launcher's script: opens a demonstration scene by name, warns on screen when it does not load,
// and keeps the recorder that remembers the button chosen last.

#include <string>
#include <vector>

#include "platform/engine/engine_static.h"
#include "platform/engine/operation.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/engine/task.h"
#include "platform/ui/button.h"

namespace AllSamplesLauncher {

class SceneRecorder;

class MainScene : public engine::Script {
 public:
  // Shown after the alive check's wait when the scene did not load; the scene name and a line break come
  // first.
  static constexpr const char* kNotLoaded = "Looks like the above scene couldn't be loaded.";
  static constexpr const char* kCheckBuild =
      "Please check if the scene has been added to the build settings.";
  static constexpr const char* kHowToAdd =
      "To add a scene to the build settings use the menu File->Build Settings...";
  static constexpr float kAliveCheckSeconds = 2;
  static constexpr float kMessageSeconds = 10;

  // The launcher's buttons, set in the scene; a button is known by its object's name.
  std::vector<engine::Ref<ui::Button>> Buttons;
  // The one recorder, made by the first launcher of its engine and kept across scene loads.
  static inline engine::EngineStatic<engine::Ref<SceneRecorder>> sceneRecorder{"MainScene.sceneRecorder"};

  void OpenScene(std::string sceneName);

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("Buttons", Buttons);
  }

 protected:
  void OnCreated() override;

 private:
  engine::Task AliveChecker(std::string sceneName);
};

}  // namespace AllSamplesLauncher
