// ar-player with a video file as the device camera: the content's picture is recognised in the video's
// pixels, and the host hears of it being found and lost.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/assets/image.h"
#include "platform/media/video_writer.h"
#include "tests/platform/vision/synthetic_view.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::HasSubstr;

// Renders camera videos from still pictures, runs ar-player on them as a separate process and
// judges it by exit status, standard output and standard error. MakeVideo writes the clip into the
// test's temporary folder, and Play writes the script there, runs the player to its end and fills
// out_ and errors_. Each Play replaces the results of the one before, so they must be checked
// before the next run. A refused camera option is expected to end with exit status 2 and a reason
// on standard error.
class CameraVideoTest : public ::testing::Test {
 protected:
  // `pictureFrames` frames of the engine model's target picture over a photograph, then `emptyFrames` of
  // the photograph alone.
  std::string MakeVideo(int pictureFrames, int emptyFrames) {
    const std::string path = (temp_.Path() / "camera.mp4").string();
    // The same photograph as the engine model's target picture.
    const cv::Mat picture =
        armod::testing::LoadGrey(std::string(ARMOD_TEST_DATA_DIR) + "/pictures/graf1.png");
    const cv::Mat background =
        armod::testing::LoadGrey(std::string(ARMOD_TEST_DATA_DIR) + "/pictures/coffee.png");
    cv::Mat empty;
    // Scaled to the view size because the loop below reads 640 by 480 pixels from either kind of
    // frame.
    cv::resize(background, empty, armod::testing::kViewSize, 0, 0, cv::INTER_AREA);
    media::VideoWriter writer(path, 640, 480, 30);
    for (int i = 0; i < pictureFrames + emptyFrames; ++i) {
      const cv::Mat grey =
          i < pictureFrames
              ? armod::testing::RenderView(
                    picture, armod::testing::ViewHomography(picture.size(), {0.5, 5, 10}), background)
              : empty;
      assets::Image image(640, 480, assets::TextureFormat::RGB24);
      for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
          // The image counts its rows the other way round from the matrix, so matrix row 0 goes to
          // image row 479.
          std::uint8_t* p = image.PixelAt(x, 479 - y);
          p[0] = p[1] = p[2] = grey.at<std::uint8_t>(y, x);
        }
      }
      writer.WriteFrame(image);
    }
    // The file has to be complete before its path is handed out, since another process opens it.
    writer.Finish();
    return path;
  }

  // Returns the player's exit status, or -1 if it could not be started or did not exit normally.
  int Play(const std::string& script, const std::string& options) {
    const std::string scriptPath = (temp_.Path() / "script.txt").string();
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before the player starts.
    std::ofstream(scriptPath) << script;
    const std::string command = std::string(AR_PLAYER) + " --no-render --app-data " +
                                (temp_.Path() / "app").string() + " --shipped-data " +
                                ARMOD_SHIPPED_DATA_DIR + " --script " + scriptPath + " " + options + " 2>" +
                                (temp_.Path() / "err.txt").string();
    out_.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out_ += buffer.data();
    // pclose waits for the player to end, so err.txt must be read after it to hold the whole
    // output.
    const int raw = pclose(pipe);
    std::ifstream err(temp_.Path() / "err.txt");
    errors_.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    // pclose returns a wait status and not the exit code itself, which the macros take out of it.
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // The script, the player's app data, its error output and the videos all live here, one folder
  // per test.
  armod::testing::TempFolder temp_;
  std::string out_;
  std::string errors_;
};

TEST_F(CameraVideoTest, ThePictureInTheVideoIsFoundAndLostAsTheHostSeesIt) {
  // The 100 frames with the picture give the find, and the 40 without it give the loss that the
  // script then waits for.
  const std::string video = MakeVideo(100, 40);
  const int status = Play(
      "StartAR\n"
      "wait-log Zu3DModelLoadFinish:engine\n"
      "wait-log ZuKavoARDidRecognized: engine\n"
      "wait-log =====RecognizeLose\n"
      "wait-log ended: its last frame stays\n"
      "CloseAR\n"
      "frames 2\n",
      "--camera-video " + video);
  // Status 0 carries most of the test, because it is expected only if the waits above were met;
  // both outputs are printed otherwise.
  EXPECT_EQ(status, 0) << errors_ << out_;
  EXPECT_THAT(out_, HasSubstr("camera video " + video + " ended: its last frame stays"));
}

TEST_F(CameraVideoTest, AVideoThatCannotBeOpenedOrAnOracleForItIsRefused) {
  EXPECT_EQ(Play("frames 1\n", "--camera-video " + (temp_.Path() / "missing.mp4").string()), 2);
  EXPECT_THAT(errors_, HasSubstr("cannot play the camera video"));
  EXPECT_THAT(errors_, HasSubstr("missing.mp4"));
  // A video that can be opened leaves the oracle tracker as the only reason to refuse the run.
  const std::string video = MakeVideo(1, 0);
  EXPECT_EQ(Play("frames 1\n", "--camera-video " + video + " --tracker oracle"), 2);
  EXPECT_THAT(errors_, HasSubstr("a real camera has no oracle"));
}

// No webcam is needed: what cannot be a camera is refused before the first frame, saying why.
TEST_F(CameraVideoTest, ACameraDeviceThatCannotBeOpenedEndsTheRunSayingWhy) {
  struct Case {
    std::string device;
    std::string reason;
  };
  // Three ways to fail, each with its own reason: a path that does not exist, a folder, and a
  // device that is no camera.
  for (const Case& c :
       {Case{(temp_.Path() / "video9").string(), "no such device"},
        Case{temp_.Path().string(), "not a camera device"}, Case{"/dev/null", "cannot open the camera"}}) {
    EXPECT_EQ(Play("frames 1\n", "--camera-device " + c.device), 2) << c.device;
    EXPECT_THAT(errors_,
                HasSubstr("cannot open the camera device: camera device \"" + c.device + "\": " + c.reason));
  }
  EXPECT_EQ(Play("frames 1\n", "--camera-device /dev/null --tracker oracle"), 2);
  EXPECT_THAT(errors_, HasSubstr("a real camera has no oracle"));
}

}  // namespace
