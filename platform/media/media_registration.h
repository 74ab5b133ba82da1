#pragma once
// Makes the media components usable in templates of asset archives and ".wav" files readable as clips.

namespace assets {
class ComponentRegistry;
}

namespace media {

// Registers AudioSource, ParticleSystem, Animator and VideoPlayer with their fields, and the ".wav" loader.
void RegisterMediaTypes(assets::ComponentRegistry& registry);

}  // namespace media
