/*
 * Before the first frame the clips go into a map under numbers from 1, and each request looks its
 * clip up there and restarts the owner's audio source with it.
 */
#include "interaction/model_audio_controller.h"

#include "platform/engine/scene_object.h"

void ModelAudioController::OnBeforeFirstFrame() {
  audioSource = Owner().GetComponent<media::AudioSource>();
  clipDic.clear();
  for (std::size_t i = 0; i < clips.size(); ++i) clipDic[static_cast<std::int32_t>(i) + 1] = clips[i];
}

void ModelAudioController::playClipByID(std::int32_t id) {
  if (!audioSource) return;
  audioSource->Stop();
  auto it = clipDic.find(id);
  // An unknown number clears the clip, so Play does not repeat the previous sound.
  audioSource->clip = it == clipDic.end() ? engine::Ref<media::AudioClip>() : it->second;
  audioSource->Play();
}

engine::OperationList ModelAudioController::Operations() const {
  static const engine::Operation kOperations[] = {
      engine::MakeOperation("playClipByID", &ModelAudioController::playClipByID)};
  return kOperations;
}
