/*
 * Keeps the chosen launcher button across scene loads through a recorder on an object of its own.
 * The first launcher makes the recorder and records a starting button; a later one finds it and
 * has it restore the choice. After that, clicks on the listed buttons update it.
 */
#include "launcher/main_scene.h"

#include "launcher/scene_recorder.h"
#include "platform/ar/message_popup.h"
#include "platform/engine/engine.h"

namespace AllSamplesLauncher {

engine::OperationList MainScene::Operations() const {
  static const engine::Operation kOperations[] = {engine::MakeOperation("OpenScene", &MainScene::OpenScene)};
  return kOperations;
}

void MainScene::OnCreated() {
  engine::Engine& engine = GetEngine();
  if (SceneRecorder* live = sceneRecorder.Get(engine).Get()) {
    live->Recover(*this);
  } else {
    engine::SceneObject& holder = engine.CreateObject("SceneRecorder");
    SceneRecorder* recorder = holder.AddComponent<SceneRecorder>();
    engine.KeepAcrossLoads(holder);
    sceneRecorder.Set(engine, recorder);
    for (const auto& ref : Buttons) {
      if (ui::Button* button = ref.Get(); button && button->Owner().Name() == "SparseSpatialMap")
        recorder->Record(*button, *this);
    }
  }
  // Connected after Recover has run the remembered button's click actions, so that replay does not
  // reach these handlers.
  for (const auto& ref : Buttons) {
    ui::Button* button = ref.Get();
    if (!button) continue;
    // The button is held as a Ref and tested at click time, as is the recorder.
    button->onClick.Connect(*this, [this, target = ref] {
      SceneRecorder* recorder = sceneRecorder.Get(GetEngine()).Get();
      if (target && recorder) recorder->Record(*target, *this);
    });
  }
}

void MainScene::OpenScene(std::string sceneName) {
  GetEngine().LoadScene(sceneName);
  // The name is moved only here, after LoadScene has used it.
  StartTask(AliveChecker(std::move(sceneName)));
}

engine::Task MainScene::AliveChecker(std::string sceneName) {
  co_await engine::WaitSeconds{kAliveCheckSeconds};
  engine::Engine& engine = GetEngine();
  const std::string lineBreak(engine.Platform().LineBreak());
  ar::MessagePopup::Of(engine).EnqueueMessage(
      sceneName + lineBreak + kNotLoaded + lineBreak + kCheckBuild + lineBreak + kHowToAdd, kMessageSeconds);
}

}  // namespace AllSamplesLauncher
