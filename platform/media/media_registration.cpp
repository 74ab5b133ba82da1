/*
 * Ties the media types to names in the asset registry. Animator and VideoPlayer also get a
 * callback that reads further values by hand, and the ".wav" extension gets a loader.
 */
#include "platform/media/media_registration.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/assets/component_registry.h"
#include "platform/media/animator.h"
#include "platform/media/audio_clip.h"
#include "platform/media/audio_source.h"
#include "platform/media/particle_system.h"
#include "platform/media/video_player.h"

namespace media {

void RegisterMediaTypes(assets::ComponentRegistry& registry) {
  registry.Register<AudioSource>("AudioSource");
  registry.Register<ParticleSystem>("ParticleSystem");
  registry.Register<Animator>("Animator", [](Animator& a, assets::FieldReader& read) {
    // Each transition is [from, trigger, to]; an empty "from" leaves any state.
    std::vector<std::vector<std::string>> transitions;
    read("transitions", transitions);
    for (std::size_t i = 0; i < transitions.size(); ++i) {
      if (transitions[i].size() != 3) {
        // The index points at the faulty entry: a third entry of the wrong length is reported as
        // transitions[2].
        read.Fail("transitions[" + std::to_string(i) + "]", "expected [from, trigger, to]");
      }
      a.transitions.push_back({transitions[i][0], transitions[i][1], transitions[i][2]});
    }
  });
  registry.Register<VideoPlayer>("VideoPlayer", [](VideoPlayer& v, assets::FieldReader& read) {
    // The source is read as a bool that starts from the player's present value and is then mapped
    // back to the enum.
    bool fromUrl = v.source == VideoSource::Url;
    read("sourceIsUrl", fromUrl);
    v.source = fromUrl ? VideoSource::Url : VideoSource::VideoClip;
    std::string url = v.Url();
    read("url", url);
    v.SetUrl(url);
  });
  registry.RegisterResourceLoader(".wav", [](const assets::ResourceFile& file) {
    std::vector<std::unique_ptr<engine::Object>> resources;
    // One file yields one clip; a WavError from FromWav passes out of the loader.
    resources.push_back(AudioClip::FromWav(file.name, file.bytes));
    return resources;
  });
}

}  // namespace media
