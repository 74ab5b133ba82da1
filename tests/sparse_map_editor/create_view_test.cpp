// The create view: its fresh state, the point threshold of Save, the popup, naming, the preview picture,
// uploads with their status line, failures and retries, and cancelling.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "platform/engine/file_service.h"
#include "platform/ui/input_field.h"
#include "platform/ui/raw_image.h"
#include "platform/ui/toggle.h"
#include "sparse_map_editor/one_shot.h"
#include "tests/sparse_map_editor/editor_fixture.h"

namespace SpatialMap_SparseSpatialMap::testing {
namespace {

using CreateViewTest = EditorTest;

TEST_F(CreateViewTest, AFreshViewWaitsForEnoughPoints) {
  Load();
  Press("Create");
  EXPECT_FALSE(Shown("MainView"));
  EXPECT_TRUE(Shown("SaveButton"));
  EXPECT_FALSE(Usable("SaveButton"));
  EXPECT_FALSE(Shown("Tips"));
  EXPECT_FALSE(CreateView().UploadPopup->ActiveSelf());
  // Zero scale is where the growing animation starts: Save takes the popup from 0 to 1, and Cancel
  // has to put it back to 0.
  EXPECT_EQ(CreateView().UploadPopup->GetTransform().LocalScale(), engine::Vector3(0));
  EXPECT_EQ(CreateView().SaveStatus->text, "Upload and Generate Map");
  EXPECT_EQ(CreateView().UploadOKButton->GetTransform().Find("Text")->Owner().GetComponent<ui::Text>()->text,
            "OK");
  EXPECT_NE(Manager().SessionObject(), nullptr);
  AddPointsInView(20);
  // The frames give the view time to react to the points, so a button still unusable afterwards
  // means the count was refused, not that the view was late.
  StepFrames(5);
  EXPECT_FALSE(Usable("SaveButton")) << "20 points are not enough";
  AddPointsInView(21);
  StepFrames(3);
  EXPECT_TRUE(Usable("SaveButton"));
  Press("TipsButton");
  EXPECT_TRUE(Shown("Tips"));
  Press("TipsButton");
  EXPECT_FALSE(Shown("Tips"));
}

TEST_F(CreateViewTest, TheEditorAlwaysLetsSave) {
  Sim();
  Engine().Platform().SetPlatform(engine::RuntimePlatform::LinuxEditor);
  Load();
  // No points are added in this test, so only the editor platform, set before the scene loads, can
  // account for Save being usable.
  Press("Create");
  StepFrames();
  EXPECT_TRUE(Usable("SaveButton"));
}

TEST_F(CreateViewTest, SaveProposesANameFreezesTheMapAndGrowsThePopup) {
  // The clock is fixed because the proposed name is built from local time: 5 March 2024, 14:07:30
  // gives Map_2024-03-05_1407, with month, day, hour and minute padded to two digits and the
  // seconds dropped.
  Engine().Clock().Set(armod::testing::LocalTime(2024, 3, 5, 14, 7, 30));
  Load();
  Scan();
  Press("SaveButton");
  EXPECT_FALSE(Shown("SaveButton"));
  EXPECT_FALSE(Shown("TipsButton"));
  EXPECT_FALSE(Shown("CreateView/BackButton")) << "no way out while the popup is open";
  EXPECT_EQ(Get<ui::InputField>("MapNameInput").GetText(), "Map_2024-03-05_1407");
  EXPECT_EQ(CreateView().MapName(), "Map_2024-03-05_1407");
  // Saving stops the map worker, so the map stays as it was when the user chose Save; cancelling
  // the popup has to enable it again.
  EXPECT_FALSE(Manager().Session().Get()->MapWorker->Enabled());
  // Read straight after the press, the scale must lie strictly between 0 and 1, which shows that
  // the popup grows over several frames instead of jumping to full size. Twelve frames later it
  // must be exactly 1.
  const float grown = CreateView().UploadPopup->GetTransform().LocalScale().x;
  EXPECT_GT(grown, 0);
  EXPECT_LT(grown, 1);
  StepFrames(12);
  EXPECT_EQ(CreateView().UploadPopup->GetTransform().LocalScale(), engine::Vector3(1));
  // This one is an assertion because the checks below dereference the picture.
  ASSERT_NE(CreateView().CapturedImage(), nullptr);
  EXPECT_EQ(CreateView().CapturedImage()->Width(), 1080);
  EXPECT_EQ(CreateView().CapturedImage()->Height(), 1920);
  EXPECT_EQ(CreateView().CapturedImage()->Format(), assets::TextureFormat::RGB24);
  EXPECT_EQ(Engine().FindObjectOfType<OneShot>(), nullptr) << "one shot, one frame";

  // Naming: an empty name makes OK unusable, a character makes it usable again.
  Get<ui::InputField>("MapNameInput").SetText("");
  EXPECT_FALSE(Usable("UploadOKButton"));
  Get<ui::InputField>("MapNameInput").SetText("x");
  EXPECT_TRUE(Usable("UploadOKButton"));
  EXPECT_EQ(CreateView().MapName(), "x");

  // Each snapshot replaces the picture; the old one is gone.
  const engine::Ref<engine::Texture> first(const_cast<assets::Texture2D*>(CreateView().CapturedImage()));
  // The Ref taken above turns false once its texture is destroyed, which a raw pointer could not
  // show. The frames after the press let the new capture arrive and the old picture go.
  Press("SnapshotButton");
  StepFrames();
  EXPECT_FALSE(first);
  // The preview widget must be pointed at the new picture too, or it would keep referring to the
  // destroyed one.
  EXPECT_EQ(Get<ui::RawImage>("PreviewImage").texture.Get(), CreateView().CapturedImage());
}

TEST_F(CreateViewTest, WithoutThePreviewTheMapIsHostedWithoutAPicture) {
  Load();
  OpenUpload();
  EXPECT_TRUE(Shown("InfoWithPreview"));
  EXPECT_FALSE(Shown("InfoWithoutPreview"));
  Press("PreviewImage");  // a tap on the picture flips the toggle
  EXPECT_FALSE(Get<ui::Toggle>("PreviewToggle").IsOn());
  EXPECT_TRUE(Shown("InfoWithoutPreview"));
  EXPECT_FALSE(Shown("InfoWithPreview"));
  EXPECT_FALSE(Shown("PreviewImageBorder"));
  Press("UploadOKButton");
  ASSERT_TRUE(StepUntilPopup("Map Generated"));
  // The count is asserted first, since the next line indexes the list.
  ASSERT_EQ(Service().StoredMapIds().size(), 1u);
  EXPECT_FALSE(Service().Preview(Service().StoredMapIds()[0]).has_value());
}

// A hosted map whose record cannot be written is not told as generated: the user gets the reason, and
// the log keeps the map's ID and name so it can be recovered (deliberately, instead of "Map Generated").
TEST_F(CreateViewTest, AHostedMapWhoseRecordCannotBeSavedIsToldAndLogged) {
  Load();
  OpenUpload();
  Press("PreviewImage");
  // Clearing the log here means the single line counted below can only come from this upload.
  ClearLog();
  // The fault is limited to .meta files, so hosting itself succeeds and only the local record
  // fails. ENOSPC is the source of the "No space left on device" text expected in the popup.
  Engine().Files().SetWriteFault(engine::WriteFault{engine::WriteStep::Write, 1, ENOSPC, false}, ".meta");
  Press("UploadOKButton");
  // The wait is for the main view, not for a popup, because the view is left even though the
  // record was not written and "Map Generated" must not appear.
  ASSERT_TRUE(StepUntil([&] { return Shown("MainView"); }, "the main view"));
  StepFrames(2);
  ASSERT_EQ(Service().StoredMapIds().size(), 1u);
  const std::string id = Service().StoredMapIds()[0];
  EXPECT_EQ(PopupsWith("Map Generated"), 0);
  EXPECT_EQ(PopupsWith("Map hosted but not saved: No space left on device"), 1);
  EXPECT_EQ(LinesWith("{name = " + CreateView().MapName() + ", id = " + id + "}").size(), 1u);
  EXPECT_EQ(MetaFiles(), 0);
  // Without a record the main view's grid has nothing to show, although the service holds the map.
  EXPECT_EQ(Grid().CellCount(), 0);
}

TEST_F(CreateViewTest, WithThePreviewTheCapturedPictureIsUploaded) {
  Load();
  OpenUpload();
  Press("UploadOKButton");
  ASSERT_TRUE(StepUntilPopup("Map Generated"));
  ASSERT_EQ(Service().StoredMapIds().size(), 1u);
  const auto preview = Service().Preview(Service().StoredMapIds()[0]);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->Width(), 1080);
  EXPECT_EQ(preview->Height(), 1920);
}

TEST_F(CreateViewTest, AnUploadBeforeThePictureArrivedHostsWithoutOne) {
  Load();
  Scan();
  // Save and Upload are called directly, with no frame between them, so the capture has had no
  // chance to deliver its picture. The preview toggle is left alone, so the missing picture is the
  // only reason for hosting without one.
  CreateView().Save();
  CreateView().Upload();
  ASSERT_TRUE(StepUntilPopup("Map Generated"));
  ASSERT_EQ(Service().StoredMapIds().size(), 1u);
  EXPECT_FALSE(Service().Preview(Service().StoredMapIds()[0]).has_value());
}

TEST_F(CreateViewTest, TheStatusLineCountsDotsWhileTheUploadRuns) {
  Load();
  OpenUpload();
  // 3.5 seconds, ending in a failure so the view stays to show the line return.
  Service().SetLatencyFrames(224);
  // The failure is reported only after the latency set above has run out, so the dots have time to
  // cycle first.
  Service().FailNextHost("slow network");
  Press("UploadOKButton");
  std::vector<std::string> seen;
  // The limit of 300 frames outlasts the 224 of the upload, so the line's return is seen. Stopping
  // at six texts, one more than expected, lets a surplus change show up in the comparison.
  for (int i = 0; i < 300 && seen.size() < 6; ++i) {
    const std::string& text = CreateView().SaveStatus->text;
    // Only changes are recorded, so a text that stays for many frames counts once.
    if (seen.empty() || seen.back() != text) seen.push_back(text);
    // Tapping the picture while uploading changes nothing.
    if (i == 10) Press("PreviewImage");
    StepFrames();
  }
  // At 224 frames for 3.5 seconds, a step of about one second gives one, two and three dots, then
  // one dot again for the last half second. The failure then restores the line without dots.
  EXPECT_EQ(seen, (std::vector<std::string>{"Upload and Generate Map.", "Upload and Generate Map..",
                                            "Upload and Generate Map...", "Upload and Generate Map.",
                                            "Upload and Generate Map"}));
  // The tap at frame 10 would have switched the toggle off had it been accepted during the upload.
  EXPECT_TRUE(Get<ui::Toggle>("PreviewToggle").IsOn());
}

TEST_F(CreateViewTest, EachAttemptReportsOnceAndASuccessReturnsToTheMainView) {
  // Later is a failure the service reports after hosting has begun; AtOnce is one that happens
  // inside the call to Upload.
  enum class Failure { Later, AtOnce };
  struct Case {
    const char* what;
    std::vector<Failure> failures;
  };
  const Case cases[] = {
      {"fail, then succeed", {Failure::Later}},
      {"fail at once, then succeed", {Failure::AtOnce}},
      {"fail twice, then succeed", {Failure::Later, Failure::Later}},
      {"fail at once and later, then succeed", {Failure::AtOnce, Failure::Later}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one fixture, so records left by the previous case would spoil the counts of
    // one file and one cell below.
    std::filesystem::remove_all(MetaFolder());
    ClearLog();
    Load();
    // Popups pile up across the cases, so both counts are taken as baselines and only the
    // differences are checked.
    const std::size_t before = ar::MessagePopup::Of(Engine()).QueuedCount();
    const int generatedBefore = PopupsWith("Map Generated");
    OpenUpload();
    int failed = 0;
    for (Failure failure : c.failures) {
      if (failure == Failure::Later) {
        Service().FailNextHost("no network");
        Press("UploadOKButton");
        ASSERT_TRUE(StepUntil([&] { return !Manager().Session().Get()->IsSaving(); }, "the failure"));
      } else {
        // Hosting cannot start without a name the service takes: the name is empty here.
        Get<ui::InputField>("MapNameInput").SetTextWithoutNotify("");
        // The silent text change does not tell the view, so the empty name is passed on by hand.
        // Upload is then called directly, because OK is unusable while the name is empty.
        CreateView().OnMapNameChange("");
        CreateView().Upload();
        // This change does notify the view, which makes OK usable again for the next attempt.
        Get<ui::InputField>("MapNameInput").SetText("Retried");
      }
      ++failed;
      StepFrames(2);
      EXPECT_EQ(
          CreateView().UploadOKButton->GetTransform().Find("Text")->Owner().GetComponent<ui::Text>()->text,
          "Retry");
      EXPECT_TRUE(Usable("UploadOKButton"));
      EXPECT_TRUE(Usable("MapNameInput"));
      EXPECT_TRUE(Usable("UploadCancelButton"));
      EXPECT_TRUE(Shown("UploadPopup"));
    }
    Press("UploadOKButton");
    ASSERT_TRUE(StepUntil([&] { return Shown("MainView"); }, "the main view"));
    StepFrames(2);
    EXPECT_EQ(MetaFiles(), 1);
    EXPECT_EQ(PopupsWith("Map Generated") - generatedBefore, 1);
    // Each failed attempt adds one popup, and the rest of the run adds two, "Map Generated" among
    // them: one failure gives 3, two failures give 4.
    EXPECT_EQ(static_cast<int>(ar::MessagePopup::Of(Engine()).QueuedCount() - before), failed + 2);
    EXPECT_EQ(Grid().CellCount(), 1);
    EXPECT_EQ(Manager().SessionObject(), nullptr);
    for (const auto& m : Popups()) {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      if (m.text.rfind("Fail to", 0) == 0) {
        EXPECT_EQ(m.seconds, 5);
      }
    }
  }
}

TEST_F(CreateViewTest, AfterAFailedUploadCancelBackAndCreateTheOkLabelReadsOkAgain) {
  Load();
  OpenUpload();
  Service().FailNextHost("no network");
  Press("UploadOKButton");
  ASSERT_TRUE(StepUntil([&] { return !Manager().Session().Get()->IsSaving(); }, "the failure"));
  StepFrames(2);
  // The label is looked up on every call and returned as a copy, so each check sees the text of
  // that moment.
  const auto okLabel = [&] {
    return CreateView().UploadOKButton->GetTransform().Find("Text")->Owner().GetComponent<ui::Text>()->text;
  };
  ASSERT_EQ(okLabel(), "Retry");
  // Cancel has to come first, because the back button is hidden while the popup is open.
  Press("UploadCancelButton");
  Press("CreateView/BackButton");
  ASSERT_TRUE(Shown("MainView"));
  // This goes through the create view a second time; a label kept from the failed attempt would
  // still read "Retry".
  OpenUpload();
  EXPECT_EQ(okLabel(), "OK");
}

TEST_F(CreateViewTest, CancelClosesThePopupAndTheMapGrowsAgain) {
  Load();
  OpenUpload();
  Press("UploadCancelButton");
  EXPECT_FALSE(CreateView().UploadPopup->ActiveSelf());
  EXPECT_EQ(CreateView().UploadPopup->GetTransform().LocalScale(), engine::Vector3(0));
  EXPECT_TRUE(Shown("SaveButton"));
  EXPECT_TRUE(Shown("TipsButton"));
  EXPECT_TRUE(Shown("CreateView/BackButton"));
  EXPECT_TRUE(Manager().Session().Get()->MapWorker->Enabled());
  // Leaving by the back button drops the session and writes no record, so the cancelled scan
  // leaves nothing behind in the list of maps.
  Press("CreateView/BackButton");
  EXPECT_TRUE(Shown("MainView"));
  EXPECT_EQ(Manager().SessionObject(), nullptr);
  EXPECT_EQ(MetaFiles(), 0);
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap::testing
