#pragma once
// Plays a model's sound clips by number, the first clip being number 1.

#include <cstdint>
#include <map>
#include <vector>

#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/media/audio_clip.h"
#include "platform/media/audio_source.h"

class ModelAudioController : public engine::Script {
 public:
  std::vector<engine::Ref<media::AudioClip>> clips;
  engine::Ref<media::AudioSource> audioSource;
  std::map<std::int32_t, engine::Ref<media::AudioClip>> clipDic;

  // Stops the source and plays clip number `id`; a number without a clip plays nothing.
  void playClipByID(std::int32_t id);

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("clips", clips);
    v("audioSource", engine::State(audioSource));
    v("clipDic", engine::State(clipDic));
  }

 protected:
  void OnBeforeFirstFrame() override;
};
