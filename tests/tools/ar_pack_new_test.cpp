// ar-pack new: a model and a picture become content the module shows, or a refusal that changes nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tests/support/engine_fixture.h"
#include "tools/ar-pack/new_content.h"

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

const fs::path kData = fs::path(ARMOD_TEST_DATA_DIR);

class ArPackNewTest : public ::testing::Test {
 protected:
  fs::path App() const { return temp_.Path() / "app"; }
  fs::path Config() const { return App() / "ar_files" / "mivoArConfig.json"; }
  int New(arpack::NewContent content) {
    content.appDataFolder = App().string();
    std::ostringstream out, err;
    const int status = arpack::New(content, out, err);
    out_ = out.str();
    err_ = err.str();
    return status;
  }
  static arpack::NewContent Engine() {
    arpack::NewContent content;
    content.name = "engine";
    content.modelPath = (kData / "archives" / "2CylinderEngine.glb").string();
    content.picturePath = (kData / "pictures" / "building.jpg").string();
    return content;
  }
  std::string Read(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Every file under the app data folder with its bytes.
  std::map<std::string, std::string> Snapshot() const {
    std::map<std::string, std::string> files;
    if (!fs::exists(App())) return files;
    for (const auto& entry : fs::recursive_directory_iterator(App()))
      if (entry.is_regular_file()) files[entry.path().string()] = Read(entry.path());
    return files;
  }
  int Run(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer{};
    runOut_.clear();
    while (std::fgets(buffer.data(), buffer.size(), pipe)) runOut_ += buffer.data();
    const int raw = pclose(pipe);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  armod::testing::TempFolder temp_;
  std::string out_, err_, runOut_;
};

TEST_F(ArPackNewTest, MakesContentThePlayerShowsOnItsPictureAndTaps) {
  // Another model already configured stays.
  fs::create_directories(Config().parent_path());
  std::ofstream(Config()) << R"({"models":[{"modelName":"other","isLock":true,"md5":"abc"}]})";
  ASSERT_EQ(New(Engine()), 0) << err_;
  EXPECT_THAT(out_, HasSubstr("121496 triangles"));
  EXPECT_THAT(out_, HasSubstr("rated"));
  EXPECT_TRUE(fs::is_regular_file(App() / "ar_files" / "models" / "engine" / "engine"));
  EXPECT_TRUE(fs::is_regular_file(App() / "ar_files" / "models" / "engine" / "engine.jpg"));
  EXPECT_EQ(Read(Config()), R"({"models":[{"modelName":"other","isLock":true,"md5":"abc"},)"
                            R"({"modelName":"engine","isLock":false,"md5":""}]})");

  // Made again, locked, from a PNG: one entry, one picture.
  arpack::NewContent again = Engine();
  again.picturePath = (kData / "pictures" / "graf1.png").string();
  again.locked = true;
  ASSERT_EQ(New(again), 0) << err_;
  EXPECT_THAT(out_, HasSubstr("(locked)"));
  EXPECT_FALSE(fs::exists(App() / "ar_files" / "models" / "engine" / "engine.jpg"))
      << "an older picture would be the one the module finds";
  EXPECT_EQ(nlohmann::json::parse(Read(Config()))["models"].size(), 2u);

  ASSERT_EQ(New(Engine()), 0) << err_;
  // The player loads it, recognises its picture in front of the camera, and a tap in the middle of the
  // picture hits the model standing there.
  const fs::path script = temp_.Path() / "script.txt";
  std::ofstream(script) << "StartAR\n"
                           "wait-log Zu3DModelLoadFinish:engine 0\n"
                           "show engine\n"
                           "wait-log ZuKavoARDidRecognized: engineis_locked 0\n"
                           "tap 540 960\n"
                           "wait-log Zu3DModelDidTapped:engine\n";
  EXPECT_EQ(Run(std::string(ARMOD_AR_PLAYER) + " --no-render --app-data " + App().string() +
                " --shipped-data " + ARMOD_SHIPPED_DATA_DIR + " --script " + script.string()),
            0)
      << runOut_;
}

TEST_F(ArPackNewTest, RefusesWhatTheModuleCouldNotShowAndChangesNothing) {
  ASSERT_EQ(New(Engine()), 0) << err_;
  const auto before = Snapshot();
  const fs::path morph = kData / "archives" / "morph";
  const fs::path lonely = temp_.Path() / "lonely";
  fs::create_directories(lonely);
  fs::copy_file(morph / "AnimatedMorphCube.gltf", lonely / "AnimatedMorphCube.gltf");
  struct Case {
    const char* what;
    std::function<void(arpack::NewContent&)> change;
    const char* message;
    int status = 2;  // a bad command line or input file; 1 for what the module would refuse
  };
  const Case cases[] = {
      {"a name with a path in it", [](auto& c) { c.name = "../engine"; }, "is not a plain name"},
      {"an empty name", [](auto& c) { c.name = ""; }, "is not a plain name"},
      {"no model file", [](auto& c) { c.modelPath = "/nonexistent/model.glb"; }, "there is no model file"},
      {"a model of another kind", [](auto& c) { c.modelPath = (kData / "archives" / "door.wav").string(); },
       "is not a .glb or .gltf file"},
      {"a picture of another kind",
       [](auto& c) { c.picturePath = (kData / "archives" / "door.wav").string(); },
       "is not a .png or .jpg file"},
      {"a truncated picture",
       [](auto& c) { c.picturePath = (kData / "pictures" / "truncated.jpg").string(); }, "truncated.jpg"},
      {"a .gltf without its buffer",
       [&](auto& c) { c.modelPath = (lonely / "AnimatedMorphCube.gltf").string(); },
       "needs \"AnimatedMorphCube.bin\", which is not beside it"},
      {"not a model at all",
       [&](auto& c) {
         std::ofstream(lonely / "fake.glb") << "not a model";
         c.modelPath = (lonely / "fake.glb").string();
       },
       "does not load", 1},
      {"a printed width of zero", [](auto& c) { c.printedWidth = 0; }, "--width must be a positive number"},
  };
  for (const Case& c : cases) {
    arpack::NewContent content = Engine();
    c.change(content);
    EXPECT_EQ(New(content), c.status) << c.what;
    EXPECT_THAT(err_, HasSubstr(c.message)) << c.what;
    EXPECT_EQ(Snapshot(), before) << c.what << ": the app data folder changed";
  }

  // A configuration that is not one is left for the user to mend, not replaced.
  std::ofstream(Config()) << "{\"models\": 3}";
  const auto broken = Snapshot();
  EXPECT_EQ(New(Engine()), 2);
  EXPECT_THAT(err_, HasSubstr("is not a content configuration"));
  EXPECT_EQ(Snapshot(), broken);
}

TEST_F(ArPackNewTest, TheCommandLineTakesTheSameOptions) {
  EXPECT_EQ(Run(std::string(ARMOD_AR_PACK) + " new engine --model " +
                (kData / "archives" / "2CylinderEngine.glb").string() + " --picture " +
                (kData / "pictures" / "building.jpg").string() + " --width 0.2 -o " + App().string()),
            0)
      << runOut_;
  EXPECT_THAT(runOut_, HasSubstr("on a picture printed 0.20 m wide"));
}

}  // namespace
