// ar-player against an ar-cloud server: the cloud demo finds a target in a camera video through the server
// and caches it, and the map editor hosts a map there that a second run downloads and loads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "platform/media/video_writer.h"
#include "tests/cloud/cloud_test_support.h"
#include "tests/platform/vision/synthetic_view.h"

namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// Each test gets a new folder and a server process of its own, then drives the player as a
// separate program through a script. The player's exit code and output are the result, and the
// server's state and the files on disk confirm it.
class CloudPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keys_ = folder_.Path() / "keys.json";
    // The stream is a temporary, so the file is closed at the end of this statement and complete
    // before the server reads it.
    std::ofstream(keys_) << cloudtest::KeysJson();
    appKey_ = folder_.Path() / "app-key.json";
    std::ofstream(appKey_) << R"({"id":"demo-app","key":"app-key-1","secret":"app-secret-1"})";
    server_ =
        std::make_unique<cloudtest::ServerProcess>("sqlite:" + (folder_.Path() / "cloud.db").string(), keys_);
    url_ = "http://127.0.0.1:" + std::to_string(server_->Port());
  }

  // Frames of graf1.png over a photograph, or of the photograph alone.
  std::string MakeVideo(int frames, bool showPicture = true) {
    // Uses one fixed name in the test's folder, so a second call in the same test would replace
    // the first video.
    const std::string path = (folder_.Path() / "camera.mp4").string();
    const cv::Mat picture = armod::testing::LoadGrey(cloudtest::Picture("graf1.png").string());
    const cv::Mat background = armod::testing::LoadGrey(cloudtest::Picture("coffee.png").string());
    media::VideoWriter writer(path, 640, 480, 30);
    cv::Mat grey;
    if (showPicture) {
      grey = armod::testing::RenderView(picture, armod::testing::ViewHomography(picture.size(), {0.5, 5, 10}),
                                        background);
    } else {
      cv::resize(background, grey, cv::Size(640, 480), 0, 0, cv::INTER_AREA);
    }
    assets::Image image(640, 480, assets::TextureFormat::RGB24);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        // Matrix rows count from the top, while the image is filled from the bottom up: row 0 goes
        // to 479 and row 479 to 0. Without the flip the picture would be upside down in the video.
        std::uint8_t* p = image.PixelAt(x, 479 - y);
        p[0] = p[1] = p[2] = grey.at<std::uint8_t>(y, x);
      }
    }
    for (int i = 0; i < frames; ++i) writer.WriteFrame(image);
    // The video has to be finished before the path is handed out, because the player opens it as a
    // complete file.
    writer.Finish();
    return path;
  }

  // Writes the script to a file, runs the player with it and returns its exit code, or -1 if it
  // could not be started through the pipe or did not exit normally. The runs of one test share the
  // app data folder, so what one run caches is there for the next.
  int Play(const std::string& scene, const std::string& script, const std::string& options) {
    const std::string scriptPath = (folder_.Path() / "script.txt").string();
    std::ofstream(scriptPath) << script;
    const std::string command = std::string(AR_PLAYER) + " --no-render --scene " + scene + " --app-data " +
                                (folder_.Path() / "app").string() + " --shipped-data " +
                                ARMOD_SHIPPED_DATA_DIR + " --script " + scriptPath + " " + options + " 2>&1";
    // out_ holds the output of the latest run only, with the error stream merged in, so a failed
    // check can print it.
    out_.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) out_ += buffer.data();
    // pclose returns a wait status and not the exit code. A player ended by a signal becomes -1
    // here and so cannot pass for success.
    const int raw = pclose(pipe);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // Members are destroyed in reverse order, so server_ goes before this folder, which holds its
  // database and key file.
  cloudtest::TempFolder folder_;
  std::filesystem::path keys_;
  std::filesystem::path appKey_;
  std::unique_ptr<cloudtest::ServerProcess> server_;
  std::string url_;
  std::string out_;
};

TEST_F(CloudPlayerTest, TheCloudDemoFindsATargetInACameraVideoThroughTheServerAndCachesIt) {
  cloudtest::SignedClient admin(server_->Port(), cloudtest::Admin());
  const cloudtest::Reply added =
      admin.Post("/v1/targets", cloudtest::TargetBody("graffiti", "graf1.png", 0.3));
  // Stops here with the server's answer if the target was refused, since the id read next would be
  // missing.
  ASSERT_EQ(added.status, 201) << added.body;
  const std::string id = added.Json()["id"];
  const std::string video = MakeVideo(60);
  const std::string cloud =
      " --camera-video " + video + " --cloud " + url_ + " --cloud-key-file " + appKey_.string();

  // The script waits for the target to be loaded and cached, then for an object named after the
  // target's id to be shown. Exit code 0 is what the test takes as success.
  ASSERT_EQ(Play("ImageTracking_CloudRecognition",
                 "wait-text -n 300 -c Canvas/Status LoadedTargets: 1\n"
                 "wait-text -n 30 -c Canvas/Status CachedTargets: 1\n"
                 "expect-text -c Canvas/Status TargetName: graffiti\n"
                 "expect-text -c Canvas/Status CloudStatus: FoundTarget\n"
                 "wait -n 60 " +
                     id + " shown\n",
                 cloud),
            0)
      << out_;
  // The cache file is named after the target's id. The next run depends on it, so it is checked
  // before the server goes away.
  EXPECT_TRUE(std::filesystem::exists(folder_.Path() / "app" / "CloudRecognizerSample" / (id + ".etd")));

  // With the server gone the cached target is tracked at once, and the panel says why the cloud failed.
  server_->Kill();
  // The object made from the cache carries the id with "-offline" appended, which tells it apart
  // from one found through the server.
  ASSERT_EQ(Play("ImageTracking_CloudRecognition",
                 "wait-text -n 300 -c Canvas/Status CachedTargets: 1\n"
                 "wait -n 300 " +
                     id + "-offline shown\n",
                 cloud),
            0)
      << out_;
  // Tracked at once, so no request went out; a wrong key is an unknown error with the server's reason.
  cloudtest::ServerProcess again("sqlite:" + (folder_.Path() / "cloud.db").string(), keys_);
  // Replaces only the key in the player's file. The server still has the right one, so it must
  // refuse the request.
  std::ofstream(appKey_) << R"({"id":"demo-app","key":"wrong","secret":"app-secret-1"})";
  std::filesystem::remove_all(folder_.Path() / "app" / "CloudRecognizerSample");
  // The address is built from the new server's port, because url_ still points to the one that was
  // stopped.
  ASSERT_EQ(Play("ImageTracking_CloudRecognition",
                 "wait-text -n 300 -c Canvas/Status CloudStatus: UnknownError\n"
                 "expect-text -c Canvas/Status the request is not signed by a known key\n",
                 " --camera-video " + video + " --cloud http://127.0.0.1:" + std::to_string(again.Port()) +
                     " --cloud-key-file " + appKey_.string()),
            0)
      << out_;
  // Covers the latest run, the one with the refused key, where the error text is printed and could
  // carry the secret with it.
  EXPECT_THAT(out_, ::testing::Not(HasSubstr("app-secret-1")));
}

TEST_F(CloudPlayerTest, AnAppOverItsRateSeesReachedAccessLimit) {
  // An app that may ask once in 100 s: the demo's second request is over its rate.
  const std::filesystem::path slowKeys = folder_.Path() / "slow-keys.json";
  std::ofstream(slowKeys) << R"({"apps":[{"id":"demo-app","key":"app-key-1","secret":"app-secret-1",)"
                          << R"("requestsPerSecond":0.01}]})";
  // Has its own database and keys, so the fixture's server and its rate stay out of this test.
  cloudtest::ServerProcess slow("sqlite:" + (folder_.Path() / "slow.db").string(), slowKeys);
  // The order of the two waits matters. The first request is allowed and finds nothing, as the
  // video shows only the background and the database is new; the second is then refused for its
  // rate.
  ASSERT_EQ(Play("ImageTracking_CloudRecognition",
                 "wait-text -n 300 -c Canvas/Status CloudStatus: TargetNotFound\n"
                 "wait-text -n 300 -c Canvas/Status CloudStatus: ReachedAccessLimit\n"
                 "expect-text -c Canvas/Status the app is over its request rate\n",
                 " --camera-video " + MakeVideo(30, false) + " --cloud http://127.0.0.1:" +
                     std::to_string(slow.Port()) + " --cloud-key-file " + appKey_.string()),
            0)
      << out_;
}

TEST_F(CloudPlayerTest, TheMapEditorHostsAMapOnTheServerAndASecondRunDownloadsAndLoadsIt) {
  const std::string maps = " --map-service " + url_ + " --map-key-file " + appKey_.string();
  // Builds a map from simulated points, saves it under the offered name and uploads it. One child
  // in MapGrid at the end shows that the map is listed in the main view.
  ASSERT_EQ(Play("SpatialMap_SparseSpatialMap",
                 "press Create\n"
                 "wait-text -c Status Working Mode: Build\n"
                 "sim points-wall 2\n"
                 "wait SaveButton usable\n"
                 "press SaveButton\n"
                 "wait-text -c MapNameInput Map_\n"
                 "press UploadOKButton\n"
                 "wait-popup Map Generated\n"
                 "wait MainView shown\n"
                 "frames 1\n"
                 "expect-children MapGrid 1\n",
                 maps),
            0)
      << out_;
  // Asks the server directly with the app's key, so the upload is confirmed apart from what the
  // player shows.
  cloudtest::SignedClient app(server_->Port(), cloudtest::App());
  const json stored = app.Get("/v1/maps").Json()["maps"];
  // Must hold before stored[0] is read. It also shows that the map was not uploaded twice.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_FALSE(stored[0]["preview"].is_null());
  const std::string id = stored[0]["id"];

  // The local cache is gone, so the second run has to download the map.
  std::filesystem::remove_all(folder_.Path() / "app" / "SparseSpatialMapCache");
  // Picks the first map in the grid, then waits for two popups: one that names the id the server
  // gave, and one that reports the map as localized.
  ASSERT_EQ(Play("SpatialMap_SparseSpatialMap",
                 "sim points-wall 2\n"
                 "wait-text -c MapGrid/#1/Text Map_\n"
                 "press MapGrid/#1\n"
                 "press Preview\n"
                 "wait-popup id = " +
                     id +
                     "} into\n"
                     "wait-popup Localized map {name = Map_\n"
                     "expect-text -c Status Name: Map_\n",
                 maps),
            0)
      << out_;
  // A plain client without signing is enough for the metrics. The count of 1 for the route with an
  // id shows that the second run fetched the map from the server; the listing above goes through a
  // different route.
  httplib::Client raw("127.0.0.1", server_->Port());
  EXPECT_THAT(raw.Get("/metrics")->body,
              HasSubstr("armod_requests_total{route=\"GET /v1/maps/{id}\",status=\"200\"} 1"));
}

}  // namespace
