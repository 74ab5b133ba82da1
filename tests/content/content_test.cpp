// The content loader on the AR scene: where configurations, archives and pictures come from, what the host
// is told, and the targets it builds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>

#include "content/json_deserialize.h"
#include "content/model_image_target.h"
#include "host_bridge/native_message_bridge.h"
#include "platform/ar/picture_cache.h"
#include "platform/assets/archive_contents.h"
#include "platform/assets/archive_store.h"
#include "platform/assets/archive_writer.h"
#include "platform/graphics/mesh_filter.h"
#include "tests/support/module_fixture.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ContentTest : public armod::testing::ModuleTest {
 protected:
  fs::path ContentRoot() const { return AppDataPath() / "ar_files"; }
  // A model's archive is a file without an extension, named like its folder: for cube it is
  // models/cube/cube.
  fs::path ModelsFolder() const { return ContentRoot() / "models"; }

  void WriteAppConfig(const std::string& json) {
    fs::create_directories(ContentRoot());
    // Opening the stream empties an earlier configuration, so a test can call this again between
    // starts.
    std::ofstream(ContentRoot() / "mivoArConfig.json") << json;
  }
  // A model folder in the app data folder with the shipped model's archive.
  void CopyModelToAppData(const std::string& model) {
    fs::create_directories(ModelsFolder() / model);
    // Copies the archive alone; a test that needs a picture in the folder adds it itself.
    fs::copy_file(ShippedDataPath() / model / model, ModelsFolder() / model / model);
  }
  // Searches the scene by name first and asks the loader for the target it built when that finds
  // nothing. Null means there is no such target, or that it has no ModelImageTarget.
  ModelImageTarget* Target(const std::string& model) {
    engine::SceneObject* object = Engine().Find("ImageTarget-" + model);
    if (!object) {
      auto* loader = Engine().FindObjectOfType<JsonDeserialize>();
      object = loader ? loader->BuiltTarget(model) : nullptr;
    }
    return object ? object->GetComponent<ModelImageTarget>() : nullptr;
  }
  // The finish lines in the order they were logged, so a comparison checks the order as well as
  // the results.
  std::vector<std::string> LoadReports() const { return LinesWith("Zu3DModelLoadFinish:"); }

  // An archive for `model` in the app data folder, made of the shipped cube's files with its template
  // renamed for the model and then changed by `change`.
  void WriteCubeVariant(const std::string& model, const std::function<void(nlohmann::json&)>& change = {}) {
    std::ifstream in(ShippedDataPath() / "cube" / "cube", std::ios::binary);
    const std::vector<std::uint8_t> zip((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
    std::vector<assets::ArchiveEntry> entries;
    for (const auto& [entry, bytes] : assets::ReadArchiveContents(zip).entries) {
      // Pictures, meshes and other entries are copied unchanged; the manifest alone is rewritten.
      if (entry != "manifest.json") {
        entries.push_back({entry, bytes.ToVector(), false});
        continue;
      }
      auto manifest = nlohmann::json::parse(bytes.begin(), bytes.end());
      nlohmann::json& target = manifest["templates"][0];
      // The loader looks for a template named ImageTarget- and the model's name, so a copy that
      // kept the cube's name would not be found for another model.
      target["name"] = "ImageTarget-" + model;
      // Runs after the renaming, so a test can replace the new name too.
      if (change) change(target);
      const std::string text = manifest.dump();
      entries.push_back({entry, std::vector<std::uint8_t>(text.begin(), text.end()), false});
    }
    fs::create_directories(ModelsFolder() / model);
    assets::WriteArchiveFile((ModelsFolder() / model / model).string(), entries);
  }
  // The number of archives the store holds now, which the tests use to see whether finished or
  // failed loads were let go.
  std::size_t ArchivesLoaded() { return Engine().Service<assets::ArchiveStore>().Archives().size(); }
};

TEST_F(ContentTest, ShippedConfigurationLoadsEveryModelInOrder) {
  StartAndLoad({"engine", "cube", "lockedcard"});
  EXPECT_THAT(LoadReports(),
              ElementsAre("===== Zu3DModelLoadFinish:engine 0", "===== Zu3DModelLoadFinish:cube 0",
                          "===== Zu3DModelLoadFinish:lockedcard 0"));
  EXPECT_THAT(LinesWith("========Json"),
              ElementsAre("========Json readConfig start", "========Json readConfig from sd",
                          "========Json readConfig from local complete",
                          "========Json readConfig from local success"));
  // No configuration was written to the app data folder, so this is logged on the way to the
  // shipped one.
  EXPECT_THAT(LinesWith("config"), ::testing::Contains("config file not found!"));
  // Every target is named exactly after its model and takes its picture from the shipped data folder.
  for (const char* model : {"engine", "cube", "lockedcard"}) {
    SCOPED_TRACE(model);
    ModelImageTarget* target = Target(model);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->Owner().Name(), std::string("ImageTarget-") + model);
    EXPECT_EQ(target->modelName, model);
    EXPECT_EQ(target->imageFileSource.pathType, ar::PathType::ShippedData);
    EXPECT_EQ(target->imageFileSource.path, std::string(model) + "/" + model + ".png");
    EXPECT_FLOAT_EQ(target->imageFileSource.scale, 0.09f);
    ASSERT_NE(target->Target(), nullptr) << "the picture loaded";
  }
  EXPECT_TRUE(Target("lockedcard")->isLock);
  EXPECT_EQ(Target("lockedcard")->Owner().GetTransform().ChildCount(), 0) << "a locked model has no model";
  // The model hangs under its target as the first child and bears the model's plain name.
  EXPECT_EQ(Target("engine")->Owner().GetTransform().GetChild(0).Owner().Name(), "engine");
}

TEST_F(ContentTest, RecognitionIsReportedFromTheFirstRealShowOnwards) {
  StartAndLoad({"engine", "cube", "lockedcard"});
  EXPECT_TRUE(LinesWith("Recognize").empty()) << "neither the creation nor the hiding at start is reported";
  // A locked model is shown, so the report to the host ends in is_locked 1.
  Sim().Show("lockedcard");
  StepFrames(2);
  Sim().Hide("lockedcard");
  StepFrames(2);
  // Compared whole: the model's name and is_locked stand together without a space in the reported
  // line.
  EXPECT_THAT(LinesWith("Recognize"), ElementsAre("=====RecognizeSuccess lockedcard",
                                                  "===== ZuKavoARDidRecognized: lockedcardis_locked 1",
                                                  "=====RecognizeLose", "===== ZuKavoARRecognizeLoss"));
}

TEST_F(ContentTest, AnAppDataConfigurationIsUsedEvenWhenEmptyAndABrokenOneStopsTheLoad) {
  struct Case {
    const char* name;
    const char* json;
    bool error;
  };
  // Text that is not JSON and fields of the wrong type are errors. A models list that is missing
  // or null counts as an empty one.
  const Case cases[] = {
      {"no models", R"({"models":[]})", false},
      {"extra keys only", R"({"version":3})", false},
      {"not JSON", R"({"models":[)", true},
      {"isLock as a number", R"({"models":[{"modelName":"engine","isLock":1}]})", true},
      {"modelName as a number", R"({"models":[{"modelName":5}]})", true},
      {"models null", R"({"models":null})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one engine, so lines left from the previous case would spoil the checks for
    // absent lines.
    ClearLog();
    WriteAppConfig(c.json);
    Host("StartAR");
    ASSERT_TRUE(StepUntilLogged("========Json readConfig start"));
    // No finish line will come to wait for, so a few frames give a load started by mistake the
    // time to show itself.
    StepFrames(5);
    EXPECT_TRUE(LoadReports().empty());
    EXPECT_TRUE(LinesWith("readConfig from local complete").empty())
        << "no fall-back to the shipped configuration";
    EXPECT_EQ(!LoggedTexts(engine::LogLevel::Error).empty(), c.error);
  }
}

TEST_F(ContentTest, AnUnlockedModelMissingFromAppDataFallsBackToTheShippedArchive) {
  // The md5 is no real checksum, and the model loads nevertheless.
  WriteAppConfig(R"({"models":[{"modelName":"cube","isLock":false,"md5":"x"}]})");
  StartAndLoad({"cube"});
  const std::string archivePath = (ModelsFolder() / "cube" / "cube").string();
  EXPECT_THAT(LinesWith("sandbox"), ElementsAre("model not found in sandbox: " + archivePath));
  EXPECT_THAT(LoadReports(), ElementsAre("===== Zu3DModelLoadFinish:cube 0"));
  // The fall-back covers the picture as well: it comes from the shipped folder along with the
  // archive.
  EXPECT_EQ(Target("cube")->imageFileSource.pathType, ar::PathType::ShippedData);
  EXPECT_EQ(Target("cube")->imageFileSource.path, "cube/cube.png");
}

TEST_F(ContentTest, AModelFolderHoldingOnlyAJpgTakesTheJpg) {
  WriteAppConfig(R"({"models":[{"modelName":"cube","isLock":false}]})");
  CopyModelToAppData("cube");
  // Makes sure that no .png is left, whatever the copy brought along, so that the .jpg is the one
  // candidate.
  for (const auto& entry : fs::directory_iterator(ModelsFolder() / "cube")) {
    if (entry.path().extension() == ".png") fs::remove(entry.path());
  }
  // The content is a PNG under a .jpg name, which is enough because the picture is chosen by its
  // extension.
  fs::copy_file(ShippedDataPath() / "engine" / "engine.png", ModelsFolder() / "cube" / "photo.jpg");
  StartAndLoad({"cube"});
  EXPECT_EQ(Target("cube")->imageFileSource.path, (ModelsFolder() / "cube" / "photo.jpg").string());
  EXPECT_THAT(LoadReports(), ElementsAre("===== Zu3DModelLoadFinish:cube 0"));
}

TEST_F(ContentTest, AnAppDataModelTakesItsArchiveAndFirstPictureFromItsFolder) {
  WriteAppConfig(R"({"models":[{"modelName":"cube","isLock":false}]})");
  CopyModelToAppData("cube");
  fs::copy_file(ShippedDataPath() / "engine" / "engine.png", ModelsFolder() / "cube" / "photo.jpg");
  fs::copy_file(ShippedDataPath() / "cube" / "cube.png", ModelsFolder() / "cube" / "other.png");
  // An upper-case extension is not a match, so this file must be passed over even when it is
  // listed first.
  fs::copy_file(ShippedDataPath() / "cube" / "cube.png", ModelsFolder() / "cube" / "UPPER.PNG");
  // The first match in listing order wins, whatever that order is.
  std::string expected;
  // The expected name is taken from the engine's own listing, because the order of a folder's
  // files differs between file systems. The test for the ending is case-sensitive, which leaves
  // out UPPER.PNG.
  for (const auto& file : Engine().Files().ListFiles((ModelsFolder() / "cube").string())) {
    const std::string name = engine::FileService::GetFileName(file);
    if (name.ends_with(".png") || name.ends_with(".jpg")) {
      expected = name;
      break;
    }
  }
  StartAndLoad({"cube"});
  EXPECT_THAT(LinesWith("sandbox"),
              ElementsAre("model found in sandbox: " + (ModelsFolder() / "cube" / "cube").string()));
  EXPECT_EQ(Target("cube")->imageFileSource.pathType, ar::PathType::Absolute);
  EXPECT_EQ(Target("cube")->imageFileSource.path, (ModelsFolder() / "cube" / expected).string());
  EXPECT_THAT(LoadReports(), ElementsAre("===== Zu3DModelLoadFinish:cube 0"));
}

TEST_F(ContentTest, LockedModelsTakeTheirPictureFromTheirFolderElseFromTheShippedData) {
  WriteAppConfig(
      R"({"models":[{"modelName":"withfolder","isLock":true},{"modelName":"lockedcard","isLock":true}]})");
  // This folder holds no archive; a locked model loads without one.
  fs::create_directories(ModelsFolder() / "withfolder");
  fs::copy_file(ShippedDataPath() / "lockedcard" / "lockedcard.png",
                ModelsFolder() / "withfolder" / "UPPER.JPG");
  StartAndLoad({"withfolder", "lockedcard"});
  // False is logged for the model with a folder in the app data, True for the one served from the
  // shipped data.
  EXPECT_THAT(LinesWith("model is in local?"),
              ElementsAre("model is in local?: False", "model is in local?: True"));
  EXPECT_EQ(Target("withfolder")->imageFileSource.pathType, ar::PathType::Absolute);
  // With no matching picture in the folder the path falls back to the model's name with .png. That
  // file does not exist here, yet the model still reports 0 below.
  EXPECT_EQ(Target("withfolder")->imageFileSource.path,
            (ModelsFolder() / "withfolder" / "withfolder.png").string())
      << "an upper-case extension does not match";
  EXPECT_EQ(Target("lockedcard")->imageFileSource.pathType, ar::PathType::ShippedData);
  EXPECT_EQ(Target("lockedcard")->imageFileSource.path, "lockedcard/lockedcard.png");
  EXPECT_TRUE(LinesWith("sandbox").empty()) << "no archive is opened for a locked model";
  EXPECT_THAT(LoadReports(), ElementsAre("===== Zu3DModelLoadFinish:withfolder 0",
                                         "===== Zu3DModelLoadFinish:lockedcard 0"));
}

TEST_F(ContentTest, ModelNamesThatWouldLeaveTheModelsFolderFailWithoutTouchingAFile) {
  // A real folder that the name ../secret would reach from the models folder, so that a load which
  // followed it would find something.
  fs::create_directories(AppDataPath() / "ar_files" / "secret");
  std::ofstream(AppDataPath() / "ar_files" / "secret" / "secret.png") << "x";
  // An empty name, the two dot names, a slash, a backslash and a zero character are tried. The
  // good name comes last, so its report shows that the earlier failures did not stop the queue.
  WriteAppConfig(
      R"({"models":[{"modelName":""},{"modelName":"."},{"modelName":".."},{"modelName":"../secret"},)"
      R"({"modelName":"a\\b"},{"modelName":"nul\u0000x"},{"modelName":"cube"}]})");
  Host("StartAR");
  ASSERT_TRUE(StepUntilLogged("Zu3DModelLoadFinish:cube "));
  const auto reports = LoadReports();
  // Six bad names and cube: a refused name still gets its finish line, so the host is not left
  // waiting.
  ASSERT_EQ(reports.size(), 7u);
  for (std::size_t i = 0; i + 1 < reports.size(); ++i) EXPECT_THAT(reports[i], ::testing::EndsWith(" -1"));
  EXPECT_EQ(reports.back(), "===== Zu3DModelLoadFinish:cube 0");
  EXPECT_EQ(LinesWith("=====loadOtherObject fail").size(), 6u);
  // A single line, for cube, means that none of the other names got as far as looking for an
  // archive.
  EXPECT_THAT(LinesWith("sandbox"),
              ElementsAre("model not found in sandbox: " + (ModelsFolder() / "cube" / "cube").string()))
      << "no archive path was built from the bad names";
  EXPECT_EQ(Engine().Find("ImageTarget-../secret"), nullptr);
  EXPECT_TRUE(fs::exists(AppDataPath() / "ar_files" / "secret" / "secret.png"));
}

TEST_F(ContentTest, AMissingTemplateOrArchiveReportsAFailure) {
  // nowhere has an archive neither in the app data nor in the shipped data, so the fall-back fails
  // as well.
  WriteAppConfig(R"({"models":[{"modelName":"nowhere"},{"modelName":"cube"}]})");
  StartAndLoad({"nowhere", "cube"});
  EXPECT_THAT(LoadReports(),
              ElementsAre("===== Zu3DModelLoadFinish:nowhere -1", "===== Zu3DModelLoadFinish:cube 0"));
  EXPECT_THAT(LinesWith("=====loadOtherObject"),
              ElementsAre("=====loadOtherObject fail", "=====loadOtherObject success"));
}

TEST_F(ContentTest, AReloadReadsTheReplacedArchiveAndLeavesOneTarget) {
  WriteAppConfig(R"({"models":[{"modelName":"cube","isLock":false}]})");
  CopyModelToAppData("cube");
  StartAndLoad({"cube"});
  // The host replaces the archive with another model's, renamed: its template name no longer matches.
  fs::copy_file(ShippedDataPath() / "engine" / "engine", ModelsFolder() / "cube" / "cube",
                fs::copy_options::overwrite_existing);
  // Reloads the one named model without restarting AR.
  Host("ModelChanged", "cube");
  ASSERT_TRUE(StepUntilLogged("Zu3DModelLoadFinish:cube "));
  EXPECT_THAT(LinesWith("sandbox"), ElementsAre(HasSubstr("model found"), HasSubstr("model found")))
      << "the second load read the new file";
  // The first line is from the start and the second from the reload.
  EXPECT_THAT(LoadReports(),
              ElementsAre("===== Zu3DModelLoadFinish:cube 0", "===== Zu3DModelLoadFinish:cube 0"))
      << "without the template in the new file the shipped archive serves";
  // The frames let the replaced target go before the count.
  StepFrames(2);
  int targets = 0;
  // Adds 1 for each target of this model, so a leftover from before the reload would make the sum
  // 2.
  for (auto* t : Engine().FindObjectsOfType<ModelImageTarget>(true)) targets += t->modelName == "cube";
  EXPECT_EQ(targets, 1);
}

}  // namespace

namespace {

class ContentInitTest : public armod::testing::ModuleTest {};

TEST_F(ContentInitTest, ALoaderThatIsAlreadyInitialisedLoadsNothing) {
  StartAndLoad({"engine", "cube", "lockedcard"});
  // From here on the lines are the second loader's.
  ClearLog();
  auto& other = Engine().CreateObject("another loader");
  // The function sets isInit on the new component before the frames below run it, so the loader
  // finds itself initialised when it starts.
  other.AddComponentWith<JsonDeserialize>([](JsonDeserialize& loader) { loader.isInit = true; });
  StepFrames(3);
  EXPECT_THAT(LinesWith("========Json readConfig from local"),
              ::testing::Contains("========Json readConfig from local fail"));
  EXPECT_TRUE(LinesWith("Zu3DModelLoadFinish").empty());
}

}  // namespace

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ContentLoadTest : public ContentTest {};

TEST_F(ContentLoadTest, ANullConfigurationIsNoConfiguration) {
  // Valid JSON that holds no object. It differs from an object whose models are null, which counts
  // as a configuration with no models and does not fall back.
  WriteAppConfig("null");
  StartAndLoad({"engine", "cube", "lockedcard"});
  EXPECT_THAT(LinesWith("readConfig from local complete"), ElementsAre(HasSubstr("complete")))
      << "falls back to the shipped configuration, as for an empty file";
  EXPECT_TRUE(LoggedTexts(engine::LogLevel::Error).empty());
}

TEST_F(ContentLoadTest, RoutinesRunOneAfterAnotherEachStartingInTheFrameThePreviousEnded) {
  // Unlocked models are fetched over frames; locked ones start and report in one frame, so the frame of
  // a locked model's first line is the frame its routine started in.
  WriteAppConfig(R"({"models":[{"modelName":"first"},{"modelName":"lockone","isLock":true},)"
                 R"({"modelName":"second"},{"modelName":"locktwo","isLock":true}]})");
  WriteCubeVariant("first");
  WriteCubeVariant("second");
  fs::create_directories(ModelsFolder() / "lockone");
  fs::create_directories(ModelsFolder() / "locktwo");
  // Pairs each line with the frame it was logged in, which the fixture's own log helpers do not
  // give.
  std::vector<std::pair<std::int64_t, std::string>> lines;
  Engine().GetLog().AddListener([&](const std::string& text, const std::string&, engine::LogLevel) {
    lines.emplace_back(Engine().Time().frameCount, text);
  });
  StartAndLoad({"first", "lockone", "second", "locktwo"});
  // Gives the frame of a line containing the text, counting matches from 0: with nth 1 the first
  // match is passed over and the second one taken. nth goes down on matching lines alone, because
  // && stops before it on the others.
  auto frameOf = [&](const std::string& text, int nth = 0) -> std::int64_t {
    for (const auto& [frame, line] : lines) {
      if (line.find(text) != std::string::npos && nth-- == 0) return frame;
    }
    ADD_FAILURE() << "no line " << text;
    return -1;
  };
  EXPECT_THAT(LoadReports(),
              ElementsAre("===== Zu3DModelLoadFinish:first 0", "===== Zu3DModelLoadFinish:lockone 0",
                          "===== Zu3DModelLoadFinish:second 0", "===== Zu3DModelLoadFinish:locktwo 0"));
  // A locked model's first line comes exactly one frame after the report of the model before it.
  EXPECT_EQ(frameOf("model is in local?", 0), frameOf("Zu3DModelLoadFinish:first") + 1);
  EXPECT_EQ(frameOf("model is in local?", 1), frameOf("Zu3DModelLoadFinish:second") + 1);
  // The second unlocked model's archive is reported as found after the locked model before it has
  // finished, although nothing here fixes how many frames that takes.
  EXPECT_GT(frameOf("model found in sandbox", 1), frameOf("Zu3DModelLoadFinish:lockone"));
}

TEST_F(ContentLoadTest, EveryArchiveIsReadAtTheStartAndTheModelsReportOneAFrameInOrder) {
  WriteAppConfig(
      R"({"models":[{"modelName":"one"},{"modelName":"two"},{"modelName":"lockone","isLock":true},)"
      R"({"modelName":"three"},{"modelName":"missing"}]})");
  for (const std::string model : {"one", "two", "three"}) {
    // Gives the three models an archive each, while lockone and missing get none, so three
    // archives are the most that can be held.
    WriteCubeVariant(model);
    fs::copy_file(ShippedDataPath() / "cube" / "cube.png", ModelsFolder() / model / (model + ".png"));
  }
  std::vector<std::pair<std::int64_t, std::string>> reports;
  // The number is taken inside the listener, at the moment of the report. Taken after the loads it
  // would be 3 even if the archives had been read one by one.
  std::vector<std::size_t> archivesAtReport;
  Engine().GetLog().AddListener([&](const std::string& text, const std::string&, engine::LogLevel) {
    if (text.find("Zu3DModelLoadFinish:") == std::string::npos) return;
    reports.emplace_back(Engine().Time().frameCount, text);
    archivesAtReport.push_back(ArchivesLoaded());
  });
  StartAndLoad({"one", "two", "lockone", "three", "missing"});
  ASSERT_EQ(reports.size(), 5u);
  std::vector<std::string> texts;
  for (const auto& [frame, text] : reports) texts.push_back(text);
  EXPECT_THAT(texts, ElementsAre("===== Zu3DModelLoadFinish:one 0", "===== Zu3DModelLoadFinish:two 0",
                                 "===== Zu3DModelLoadFinish:lockone 0", "===== Zu3DModelLoadFinish:three 0",
                                 "===== Zu3DModelLoadFinish:missing -1"));
  EXPECT_EQ(archivesAtReport.front(), 3u) << "the later archives were read while the first one was built";
  // If the first report comes in frame 40, the others must come in 41, 42, 43 and 44. The locked
  // model and the failing one take a frame of their own too.
  for (std::size_t i = 1; i < reports.size(); ++i)
    EXPECT_EQ(reports[i].first, reports[i - 1].first + 1)
        << texts[i] << " comes on the frame after the one before";
  EXPECT_THAT(LinesWith("model not found in sandbox"), ElementsAre(HasSubstr("missing")));
  for (const char* model : {"one", "two", "three"}) {
    ASSERT_NE(Target(model), nullptr) << model;
    EXPECT_NE(Target(model)->Target(), nullptr) << model << "'s picture loaded";
  }
}

TEST_F(ContentLoadTest, PicturesNoTargetTookAreDroppedWhenTheLoaderGoes) {
  WriteAppConfig(R"({"models":[{"modelName":"one"},{"modelName":"two"},{"modelName":"three"}]})");
  for (const std::string model : {"one", "two", "three"}) {
    WriteCubeVariant(model);
    fs::copy_file(ShippedDataPath() / "cube" / "cube.png", ModelsFolder() / model / (model + ".png"));
  }
  Host("StartAR");
  // Stops at the first report, while two and three are not built yet, so their pictures have no
  // target to take them.
  ASSERT_TRUE(StepUntilLogged("Zu3DModelLoadFinish:one 0"));
  Host("CloseAR");
  StepFrames(3);
  ASSERT_EQ(Engine().FindObjectOfType<JsonDeserialize>(), nullptr);
  // The cache is asked by the picture's full path, and nothing must come back once the loader has
  // gone.
  EXPECT_FALSE(ar::PictureCache::Of(Engine()).Take((ModelsFolder() / "three" / "three.png").string()))
      << "the decoded picture of a model never built is not kept";
}

// Archives still being read on the request threads when AR closes are dropped as they arrive: nothing is
// kept for a loader that went, and nothing fails. Started again, every model loads and reports in order; and
// the module may stop with the reads of a new start in flight.
TEST_F(ContentLoadTest, ArchivesStillBeingReadWhenTheLoaderGoesAreDroppedAsTheyArrive) {
  std::string config = R"({"models":[)";
  std::vector<std::string> models;
  // Eight archives, so that some are likely to be in flight when AR closes.
  for (int i = 0; i < 8; ++i) {
    const std::string model = "m" + std::to_string(i);
    WriteCubeVariant(model);
    fs::copy_file(ShippedDataPath() / "cube" / "cube.png", ModelsFolder() / model / (model + ".png"));
    // Puts a comma before every entry but the first: two models give
    // {"modelName":"m0"},{"modelName":"m1"}.
    config += (i ? R"(,{"modelName":")" : R"({"modelName":")") + model + R"("})";
    models.push_back(model);
  }
  WriteAppConfig(config + "]}");
  Host("StartAR");
  // Not drained: the archives are read meanwhile, some arriving before AR closes and some after.
  for (int i = 0; i < 3; ++i) Engine().Step(kFrameSeconds);
  Host("CloseAR");
  StepFrames(3);
  ASSERT_EQ(Engine().FindObjectOfType<JsonDeserialize>(), nullptr);
  // Covers both kinds of archive, those that arrived before AR closed and those that came after.
  EXPECT_EQ(ArchivesLoaded(), 0u) << "no archive is kept for a loader that went";
  EXPECT_TRUE(LoggedTexts(engine::LogLevel::Error).empty());
  ClearLog();
  StartAndLoad(models);
  std::vector<std::string> expected;
  for (const std::string& model : models) expected.push_back("===== Zu3DModelLoadFinish:" + model + " 0");
  EXPECT_EQ(LoadReports(), expected);
  // One archive for each of the 8 models: the start that was broken off added none.
  EXPECT_EQ(ArchivesLoaded(), models.size());
  Host("CloseAR");
  StepFrames();
  // The test ends with these reads under way, so the fixture's teardown is what puts stopping the
  // module to the test.
  Host("StartAR");
  for (int i = 0; i < 3; ++i) Engine().Step(kFrameSeconds);
}

TEST_F(ContentLoadTest, AReloadTakesTheFirstEntryOfThatName) {
  // The two entries differ in isLock alone, which tells afterwards which of them was used.
  WriteAppConfig(R"({"models":[{"modelName":"cube","isLock":false},{"modelName":"cube","isLock":true}]})");
  StartAndLoad({"cube", "cube"});
  ASSERT_TRUE(Target("cube")->isLock) << "at start the second entry's target replaced the first's";
  Host("ModelChanged", "cube");
  ASSERT_TRUE(StepUntilLogged("Zu3DModelLoadFinish:cube 0"));
  StepFrames(2);
  // The first entry is the unlocked one, so its target is back, with the model as its single
  // child.
  EXPECT_FALSE(Target("cube")->isLock);
  EXPECT_EQ(Target("cube")->Owner().GetTransform().ChildCount(), 1);
}

TEST_F(ContentLoadTest, ReloadingAModelAgainAndAgainKeepsOneArchiveForIt) {
  struct Case {
    const char* name;
    bool appData;
    std::vector<std::string> models;
  };
  // Cube is reloaded once from the shipped data and once from the app data folder; engine comes
  // from the shipped data both times.
  const Case cases[] = {{"shipped archive", false, {"engine", "cube", "lockedcard"}},
                        {"app data archive", true, {"cube", "engine"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.appData) {
      WriteAppConfig(R"({"models":[{"modelName":"cube"},{"modelName":"engine"}]})");
      CopyModelToAppData("cube");
    }
    ClearLog();
    StartAndLoad(c.models);
    StepFrames(2);
    const std::size_t afterStart = ArchivesLoaded();
    // One archive for cube and one for engine; lockedcard, being locked, opens none.
    ASSERT_EQ(afterStart, 2u);
    // With a hundred reloads, keeping just one archive from each would end at 102 instead of 2.
    for (int i = 0; i < 100; ++i) {
      Host("ModelChanged", "cube");
      ASSERT_TRUE(StepUntilLogged("Zu3DModelLoadFinish:cube 0")) << i;
    }
    StepFrames(2);
    EXPECT_EQ(ArchivesLoaded(), afterStart);
    EXPECT_EQ(Target("cube")->Owner().GetTransform().ChildCount(), 1) << "the model is still there";
    // Engine is not reloaded, so its mesh shows whether letting go of cube's old archives touched
    // another model's.
    auto* mesh = Target("engine")->Owner().GetComponentInChildren<graphics::MeshFilter>(true);
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->mesh) << "the other model's archive stays";
  }
}

TEST_F(ContentLoadTest, ArchivesThatGiveNoTargetAreNotKept) {
  WriteAppConfig(R"({"models":[{"modelName":"cube"}]})");
  CopyModelToAppData("cube");
  StartAndLoad({"cube"});
  StepFrames(2);
  // The starting point for both reloads below: the one archive that the shown model uses.
  ASSERT_EQ(ArchivesLoaded(), 1u);
  // The new file holds another template: it is opened, found wanting, and the shipped archive serves.
  WriteCubeVariant("cube", [](nlohmann::json& t) { t["name"] = "ImageTarget-other"; });
  Host("ModelChanged", "cube");
  ASSERT_TRUE(StepUntilLogged("Zu3DModelLoadFinish:cube 0"));
  StepFrames(2);
  // Neither the rejected file nor the archive it replaced stays; the one counted is the shipped
  // archive that served.
  EXPECT_EQ(ArchivesLoaded(), 1u);
  // A reload whose hook-up fails keeps the shown model and its archive, and drops the new one.
  Engine().Find("Lumo_ImageTracker-1/ImageTracker")->SetName("Moved");
  // The tracker object has just been renamed, so the loader does not find it at its path and
  // cannot hook up the target.
  Host("ModelChanged", "cube");
  ASSERT_TRUE(StepUntilLogged("Zu3DModelLoadFinish:cube -1"));
  StepFrames(2);
  EXPECT_EQ(ArchivesLoaded(), 1u);
}

TEST_F(ContentLoadTest, AnAppDataFolderNamedLikeTheShippedOneIsNotTakenForIt) {
  // The path begins with the whole text of the shipped path, as /data/app_user does with
  // /data/app. A plain comparison of beginnings would take its files for shipped ones.
  const fs::path appData = ShippedDataPath().string() + "_user";
  fs::create_directories(appData);
  // Set before AR starts, so that the loader reads its configuration from this folder.
  Engine().SetAppDataFolder(appData.string());
  fs::create_directories(appData / "ar_files" / "models" / "cube");
  std::ofstream(appData / "ar_files" / "mivoArConfig.json") << R"({"models":[{"modelName":"cube"}]})";
  fs::copy_file(ShippedDataPath() / "cube" / "cube", appData / "ar_files" / "models" / "cube" / "cube");
  fs::copy_file(ShippedDataPath() / "cube" / "cube.png",
                appData / "ar_files" / "models" / "cube" / "own.png");
  StartAndLoad({"cube"});
  EXPECT_THAT(LinesWith("sandbox"), ElementsAre(HasSubstr("model found in sandbox")));
  // Absolute and not ShippedData is the point here: the folder is told apart from the shipped one
  // despite the shared beginning.
  EXPECT_EQ(Target("cube")->imageFileSource.pathType, ar::PathType::Absolute);
  EXPECT_EQ(Target("cube")->imageFileSource.path,
            (appData / "ar_files" / "models" / "cube" / "own.png").string());
}

TEST_F(ContentLoadTest, ABrokenAppDataArchiveIsNamedAsBrokenBeforeTheFallBack) {
  WriteAppConfig(R"({"models":[{"modelName":"cube"},{"modelName":"engine"}]})");
  CopyModelToAppData("cube");
  CopyModelToAppData("engine");
  // A zip keeps its directory at the end, so half of the file has lost the list of its entries.
  fs::resize_file(ModelsFolder() / "cube" / "cube", fs::file_size(ModelsFolder() / "cube" / "cube") / 2);
  std::ofstream(ModelsFolder() / "engine" / "engine", std::ios::trunc) << "not an archive";
  StartAndLoad({"cube", "engine"});
  // The files are there but cannot be read, and the log must not call them missing.
  EXPECT_TRUE(LinesWith("not found in sandbox").empty());
  const auto warnings = LoggedTexts(engine::LogLevel::Warning);
  // One warning for each broken archive, in the order of the configuration, which the loop below
  // relies on.
  ASSERT_EQ(warnings.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string model = i == 0 ? "cube" : "engine";
    EXPECT_THAT(warnings[i], HasSubstr("model in sandbox does not load"));
    EXPECT_THAT(warnings[i], HasSubstr((ModelsFolder() / model / model).string()));
  }
  EXPECT_THAT(LoadReports(),
              ElementsAre("===== Zu3DModelLoadFinish:cube 0", "===== Zu3DModelLoadFinish:engine 0"))
      << "the shipped archives serve";
}

TEST_F(ContentLoadTest, HookUpFailuresReportMinusOneAndSayWhy) {
  struct Case {
    const char* model;
    std::function<void(nlohmann::json&)> change;
    const char* reason;  // empty: loads
  };
  // Each change takes one thing away that the loader needs to hook a target up, and the reason is
  // the part of the warning that names it.
  const Case cases[] = {
      {"notarget", [](nlohmann::json& t) { t.erase("components"); }, "carries no image target"},
      {"plaintarget", [](nlohmann::json& t) { t["components"][0]["type"] = "ImageTarget"; },
       "plain image target, not the module's ModelImageTarget"},
      {"nochild", [](nlohmann::json& t) { t.erase("children"); }, "has no model"},
      {"nocolouring",
       [](nlohmann::json& t) {
         // The picture colouring is the first component of the cube's model, so erasing that one
         // leaves the rest of the model in place.
         auto& components = t["children"][0]["components"];
         components.erase(components.begin());
       },
       "has no picture colouring"},
      // A missing picture is the AR package's to find: the target is built and never recognised.
      {"nopicture", {}, ""},
  };
  std::string config = R"({"models":[)";
  std::vector<std::string> models;
  for (const Case& c : cases) {
    WriteCubeVariant(c.model, c.change);
    // The comma depends on models still being empty for the first case, so the name is added to
    // the list after this line.
    config += std::string(models.empty() ? "" : ",") + R"({"modelName":")" + c.model + R"("})";
    models.push_back(c.model);
  }
  WriteAppConfig(config + "]}");
  // All cases load in one start, which also shows that a failing model does not stop those after
  // it.
  StartAndLoad(models);
  const auto warnings = LoggedTexts(engine::LogLevel::Warning);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    const bool fails = *c.reason != '\0';
    // Exactly one finish line with the expected result: a failure must not be reported twice or
    // followed by a success.
    EXPECT_EQ(LinesWith("Zu3DModelLoadFinish:" + std::string(c.model) + " " + (fails ? "-1" : "0")).size(),
              1u);
    if (fails) {
      EXPECT_THAT(warnings,
                  ::testing::Contains(
                      AllOf(HasSubstr("loading " + std::string(c.model) + " failed"), HasSubstr(c.reason))));
    }
  }
  // The folder has no picture, so the path is the default one made of the model's name.
  EXPECT_EQ(Target("nopicture")->imageFileSource.path,
            (ModelsFolder() / "nopicture" / "nopicture.png").string());
}

TEST_F(ContentLoadTest, ASceneWithoutTheTrackerObjectsFailsEveryModelThatNeedsThem) {
  struct Case {
    const char* path;
    std::vector<std::string> reports;
  };
  // Without the tracker even the locked model fails. Without the camera it still loads, since it
  // has no model to set up, while the two unlocked ones fail.
  const Case cases[] = {
      {"Lumo_ImageTracker-1/ImageTracker",
       {"===== Zu3DModelLoadFinish:engine -1", "===== Zu3DModelLoadFinish:cube -1",
        "===== Zu3DModelLoadFinish:lockedcard -1"}},
      {"Lumo_ImageTracker-1/RenderCamera",
       {"===== Zu3DModelLoadFinish:engine -1", "===== Zu3DModelLoadFinish:cube -1",
        "===== Zu3DModelLoadFinish:lockedcard 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ClearLog();
    Host("StartAR");
    // The scene is built and the loader attached in this frame; the loader starts in the next.
    StepFrames();
    // Confirms that the loader has not started yet, so the renaming below comes in time.
    ASSERT_TRUE(LinesWith("readConfig start").empty());
    ASSERT_NE(Engine().Find(c.path), nullptr);
    Engine().Find(c.path)->SetName("Elsewhere");
    // lockedcard is last in the shipped configuration, so its line means that all three have
    // reported. The space after the name matches 0 as well as -1.
    ASSERT_TRUE(StepUntilLogged("Zu3DModelLoadFinish:lockedcard "));
    EXPECT_EQ(LoadReports(), c.reports);
  }
}

TEST_F(ContentLoadTest, WithoutALiveBridgeModelsLoadUnreported) {
  StartAndLoad({"engine", "cube", "lockedcard"});
  // Removes the object that carries the bridge; the check below makes sure that none is left to
  // report to.
  Engine().Destroy(*Engine().Find("NativeMessageBridge"));
  StepFrames();
  ASSERT_EQ(NativeMessageBridge::Its(), nullptr);
  ClearLog();
  // A loader is added by hand, so the load starts without a host call.
  Engine().CreateObject("Loader").AddComponent<JsonDeserialize>();
  // The finish lines are not logged without the bridge, so the test waits for the start line and
  // then steps five frames for the three models.
  ASSERT_TRUE(StepUntilLogged("Json readConfig start"));
  StepFrames(5);
  // The loader logs these lines itself, so they show that the models were built though nobody was
  // told.
  EXPECT_EQ(LinesWith("=====loadOtherObject success").size(), 3u);
  EXPECT_TRUE(LinesWith("OnModelLoadFinish").empty());
  EXPECT_TRUE(LoggedTexts(engine::LogLevel::Error).empty());
  EXPECT_NE(Target("cube"), nullptr);
}

}  // namespace
