/*
 * Registers the media types with a fresh engine's component registry and checks what can then be
 * looked up there: component types by name and a resource loader by file name. The loader is run
 * on WAV bytes built in memory, once whole and once cut short.
 */
#include "platform/media/media_registration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/assets/component_registry.h"
#include "platform/engine/engine.h"
#include "platform/media/audio_clip.h"
#include "tests/platform/media/wav_test_support.h"
#include "tests/support/engine_fixture.h"

namespace media::testing {
namespace {

class MediaRegistrationTest : public armod::testing::EngineTest {
 protected:
  // Runs before each test body, so the lookups find the types in this test's own engine.
  MediaRegistrationTest() { RegisterMediaTypes(Registry()); }
  assets::ComponentRegistry& Registry() { return Engine().Service<assets::ComponentRegistry>(); }
};

TEST_F(MediaRegistrationTest, EveryMediaComponentCanBeMadeAndCopiedFromATemplate) {
  for (const char* name : {"AudioSource", "ParticleSystem", "Animator", "VideoPlayer"}) {
    const assets::ComponentType* type = Registry().Find(name);
    ASSERT_NE(type, nullptr) << name;
    EXPECT_NE(type->make(), nullptr) << name;
    EXPECT_NE(type->clone, nullptr) << name;
  }
}

TEST_F(MediaRegistrationTest, WavFilesLoadAsClipsAndBrokenOnesThrow) {
  // The upper-case ending has to find the loader as well, and the clip keeps the name as spelled.
  const assets::ResourceLoader* loader = Registry().FindResourceLoader("Door.WAV");
  ASSERT_NE(loader, nullptr);
  const Bytes good = Pcm16(1, 8000, {1, 2, 3, 4});
  const auto resources = (*loader)({Engine(), "Door.WAV", good, {}});
  ASSERT_EQ(resources.size(), 1u);
  const auto* clip = dynamic_cast<const AudioClip*>(resources[0].get());
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->Name(), "Door.WAV");
  EXPECT_EQ(clip->SampleCount(), 4u);

  // A single missing byte must be enough for an error that names both the clip and the reason.
  const Bytes truncated(good.begin(), good.end() - 1);
  EXPECT_THAT(
      [&] {
        (*loader)({Engine(), "Door.WAV", truncated, {}});
      },
      ::testing::ThrowsMessage<std::exception>(::testing::AllOf(
          ::testing::HasSubstr("audio clip \"Door.WAV\""), ::testing::HasSubstr("(truncated file)"))));
}

}  // namespace
}  // namespace media::testing
