// The content loader on the AR scene: where configurations, archives and pictures come from, what the host
// is told, and the targets it builds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "content/json_deserialize.h"
#include "content/model_image_target.h"
#include "tests/support/module_fixture.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ContentTest : public armod::testing::ModuleTest {
 protected:
  fs::path ContentRoot() const { return AppDataPath() / "ar_files"; }
  fs::path ModelsFolder() const { return ContentRoot() / "models"; }

  void WriteAppConfig(const std::string& json) {
    fs::create_directories(ContentRoot());
    std::ofstream(ContentRoot() / "mivoArConfig.json") << json;
  }
  // A model folder in the app data folder with the shipped model's archive.
  void CopyModelToAppData(const std::string& model) {
    fs::create_directories(ModelsFolder() / model);
    fs::copy_file(ShippedDataPath() / model / model, ModelsFolder() / model / model);
  }
  ModelImageTarget* Target(const std::string& model) {
    engine::SceneObject* object = Engine().Find("ImageTarget-" + model);
    if (!object) {
      auto* loader = Engine().FindObjectOfType<JsonDeserialize>();
      object = loader ? loader->BuiltTarget(model) : nullptr;
    }
    return object ? object->GetComponent<ModelImageTarget>() : nullptr;
  }
  std::vector<std::string> LoadReports() const { return LinesWith("Zu3DModelLoadFinish:"); }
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
  EXPECT_EQ(Target("engine")->Owner().GetTransform().GetChild(0).Owner().Name(), "engine");
}

TEST_F(ContentTest, RecognitionIsReportedFromTheFirstRealShowOnwards) {
  StartAndLoad({"engine", "cube", "lockedcard"});
  EXPECT_TRUE(LinesWith("Recognize").empty()) << "neither the creation nor the hiding at start is reported";
  Sim().Show("lockedcard");
  StepFrames(2);
  Sim().Hide("lockedcard");
  StepFrames(2);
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
  const Case cases[] = {
      {"no models", R"({"models":[]})", false},
      {"extra keys only", R"({"version":3})", false},
      {"not JSON", R"({"models":[)", true},
      {"isLock as a number", R"({"models":[{"modelName":"engine","isLock":1}]})", true},
      {"modelName as a number", R"({"models":[{"modelName":5}]})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    WriteAppConfig(c.json);
    Host("StartAR");
    ASSERT_TRUE(StepUntilLogged("========Json readConfig start"));
    StepFrames(5);
    EXPECT_TRUE(LoadReports().empty());
    EXPECT_TRUE(LinesWith("readConfig from local complete").empty())
        << "no fall-back to the shipped configuration";
    EXPECT_EQ(!LoggedTexts(engine::LogLevel::Error).empty(), c.error);
  }
}

TEST_F(ContentTest, AnUnlockedModelMissingFromAppDataFallsBackToTheShippedArchive) {
  WriteAppConfig(R"({"models":[{"modelName":"cube","isLock":false,"md5":"x"}]})");
  StartAndLoad({"cube"});
  const std::string archivePath = (ModelsFolder() / "cube" / "cube").string();
  EXPECT_THAT(LinesWith("sandbox"), ElementsAre("model not found in sandbox: " + archivePath));
  EXPECT_THAT(LoadReports(), ElementsAre("===== Zu3DModelLoadFinish:cube 0"));
  EXPECT_EQ(Target("cube")->imageFileSource.pathType, ar::PathType::ShippedData);
  EXPECT_EQ(Target("cube")->imageFileSource.path, "cube/cube.png");
}

TEST_F(ContentTest, AnAppDataModelTakesItsArchiveAndFirstPictureFromItsFolder) {
  WriteAppConfig(R"({"models":[{"modelName":"cube","isLock":false}]})");
  CopyModelToAppData("cube");
  fs::copy_file(ShippedDataPath() / "engine" / "engine.png", ModelsFolder() / "cube" / "photo.jpg");
  fs::copy_file(ShippedDataPath() / "cube" / "cube.png", ModelsFolder() / "cube" / "other.png");
  fs::copy_file(ShippedDataPath() / "cube" / "cube.png", ModelsFolder() / "cube" / "UPPER.PNG");
  // The first match in listing order wins, whatever that order is.
  std::string expected;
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
  fs::create_directories(ModelsFolder() / "withfolder");
  fs::copy_file(ShippedDataPath() / "lockedcard" / "lockedcard.png",
                ModelsFolder() / "withfolder" / "UPPER.JPG");
  StartAndLoad({"withfolder", "lockedcard"});
  EXPECT_THAT(LinesWith("model is in local?"),
              ElementsAre("model is in local?: False", "model is in local?: True"));
  EXPECT_EQ(Target("withfolder")->imageFileSource.pathType, ar::PathType::Absolute);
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
  fs::create_directories(AppDataPath() / "ar_files" / "secret");
  std::ofstream(AppDataPath() / "ar_files" / "secret" / "secret.png") << "x";
  WriteAppConfig(
      R"({"models":[{"modelName":""},{"modelName":"."},{"modelName":".."},{"modelName":"../secret"},)"
      R"({"modelName":"a\\b"},{"modelName":"nul\u0000x"},{"modelName":"cube"}]})");
  Host("StartAR");
  ASSERT_TRUE(StepUntilLogged("Zu3DModelLoadFinish:cube "));
  const auto reports = LoadReports();
  ASSERT_EQ(reports.size(), 7u);
  for (std::size_t i = 0; i + 1 < reports.size(); ++i) EXPECT_THAT(reports[i], ::testing::EndsWith(" -1"));
  EXPECT_EQ(reports.back(), "===== Zu3DModelLoadFinish:cube 0");
  EXPECT_EQ(LinesWith("=====loadOtherObject fail").size(), 6u);
  EXPECT_THAT(LinesWith("sandbox"),
              ElementsAre("model not found in sandbox: " + (ModelsFolder() / "cube" / "cube").string()))
      << "no archive path was built from the bad names";
  EXPECT_EQ(Engine().Find("ImageTarget-../secret"), nullptr);
  EXPECT_TRUE(fs::exists(AppDataPath() / "ar_files" / "secret" / "secret.png"));
}

TEST_F(ContentTest, AMissingTemplateOrArchiveReportsAFailure) {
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
  Host("ModelChanged", "cube");
  ASSERT_TRUE(StepUntilLogged("Zu3DModelLoadFinish:cube "));
  EXPECT_THAT(LinesWith("sandbox"), ElementsAre(HasSubstr("model found"), HasSubstr("model found")))
      << "the second load read the new file";
  EXPECT_THAT(LoadReports(),
              ElementsAre("===== Zu3DModelLoadFinish:cube 0", "===== Zu3DModelLoadFinish:cube 0"))
      << "without the template in the new file the shipped archive serves";
  StepFrames(2);
  int targets = 0;
  for (auto* t : Engine().FindObjectsOfType<ModelImageTarget>(true)) targets += t->modelName == "cube";
  EXPECT_EQ(targets, 1);
}

}  // namespace

namespace {

class ContentInitTest : public armod::testing::ModuleTest {};

TEST_F(ContentInitTest, ALoaderThatIsAlreadyInitialisedLoadsNothing) {
  StartAndLoad({"engine", "cube", "lockedcard"});
  ClearLog();
  auto& other = Engine().CreateObject("another loader");
  other.AddComponentWith<JsonDeserialize>([](JsonDeserialize& loader) { loader.isInit = true; });
  StepFrames(3);
  EXPECT_THAT(LinesWith("========Json readConfig from local"),
              ::testing::Contains("========Json readConfig from local fail"));
  EXPECT_TRUE(LinesWith("Zu3DModelLoadFinish").empty());
}

}  // namespace
