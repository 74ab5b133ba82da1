#include "platform/ar/sim/camera_feed.h"

#include <gtest/gtest.h>

#include "platform/media/video_writer.h"
#include "tests/support/engine_fixture.h"

namespace {

// A 10 frames a second clip whose frame i is grey 20 * i, so a picture tells which frame it is.
std::string WriteClip(const std::filesystem::path& folder, int frames) {
  const std::string path = (folder / "clip.mp4").string();
  media::VideoWriter writer(path, 64, 48, 10);
  for (int i = 0; i < frames; ++i) {
    assets::Image image(64, 48, assets::TextureFormat::RGB24);
    const float grey = static_cast<float>(20 * i) / 255.0f;
    image.Fill({grey, grey, grey, 1});
    writer.WriteFrame(image);
  }
  writer.Finish();
  return path;
}

int FrameShown(const ar::Image& picture) {
  return (picture.Pixel(32, 24)[0] + 10) / 20;
}

TEST(CameraFeedTest, AVideoShowsEachFrameFromItsOwnTimeOnAndEndsAfterTheLast) {
  armod::testing::TempFolder temp;
  ar::sim::VideoFileFeed feed(WriteClip(temp.Path(), 5));
  ar::Image picture;
  struct Step {
    double seconds;
    bool more;
    int frame;
  };
  // Read at 60 reads a second and more: a frame stays until the next is due; a late read skips frames.
  for (const Step& s : {Step{0, true, 0}, Step{1 / 60.0, true, 0}, Step{0.1, true, 1}, Step{0.15, true, 1},
                        Step{0.35, true, 3}, Step{0.4, true, 4}, Step{0.45, true, 4}, Step{0.5, false, 4}}) {
    EXPECT_EQ(feed.Read(picture, s.seconds), s.more) << "at " << s.seconds;
    EXPECT_EQ(FrameShown(picture), s.frame) << "at " << s.seconds;
  }
}

}  // namespace
