// Archives fetched without blocking: prepared on the request threads, loaded on the main thread.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/assets/archive_store.h"
#include "platform/engine/engine.h"
#include "platform/engine/script.h"
#include "platform/io/request.h"
#include "tests/platform/assets/test_files.h"
#include "tests/platform/assets/test_types.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::HasSubstr;

// Registers the test component types in the constructor, so they are known to the registry before
// a test body loads an archive whose manifest may name them.
class ArchiveFetchTest : public armod::testing::EngineTest {
 protected:
  ArchiveFetchTest() { armod::testing::RegisterTestTypes(Engine().Service<assets::ComponentRegistry>()); }
  assets::ArchiveStore& Store() { return Engine().Service<assets::ArchiveStore>(); }
  std::string WriteFile(const std::string& name, const std::string& text) {
    const auto path = AppDataPath() / name;
    armod::testing::WriteBytes(path, {text.begin(), text.end()});
    return path.string();
  }
};

class ArchiveFetcher : public engine::Script {
 public:
  std::string url;
  std::string text;
  int resumed = 0;
  assets::AssetArchive* loaded = nullptr;

  // Suspends until the request is done, then records the outcome in one go. Nothing suspends after
  // `resumed` is raised, so a test that sees it above zero can also read `text` and `loaded`.
  engine::Task Fetch() {
    auto request = GetEngine().Service<assets::ArchiveStore>().Fetch(url);
    co_await engine::WaitFor(request);
    ++resumed;
    text = request->Succeeded() ? request->Text() : "error: " + request->ErrorText();
    // Runs after a failed request too; the result is then null, which is why the test prints
    // `text` when `loaded` is null.
    loaded = assets::ArchiveStore::FetchedArchive(*request);
  }

 protected:
  void OnBeforeFirstFrame() override { StartTask(Fetch()); }
};

TEST_F(ArchiveFetchTest, AnArchiveFetchedByFileUrlLoadsIntoTheStore) {
  const auto path = AppDataPath() / "sample";
  std::filesystem::copy_file(armod::testing::TestArchive("sample"), path);
  // The URL is set while the component is being added, because the task that reads it starts
  // before the first frame.
  auto* fetcher = Engine().CreateObject("fetcher").AddComponentWith<ArchiveFetcher>(
      [&](ArchiveFetcher& f) { f.url = "file://" + path.string(); });
  ASSERT_TRUE(StepUntil([&] { return fetcher->resumed > 0; }, "the fetcher's task"));
  ASSERT_NE(fetcher->loaded, nullptr) << fetcher->text;
  EXPECT_NE(fetcher->loaded->Template("ImageTarget-sample"), nullptr);
  EXPECT_EQ(Store().Archives().size(), 1u);
}

TEST_F(ArchiveFetchTest, AnArchiveFetchOfAMissingOrBadFileFails) {
  struct Case {
    std::string file;
    io::RequestError error;
    std::string message;
  };
  // The first name is never written to disk, so opening it fails as a connection error; the second
  // exists but holds plain text, so it fails as a data error.
  const std::vector<Case> cases = {
      {"missing", io::RequestError::Connection, "no such file"},
      {"not_a_zip", io::RequestError::Data, "not a readable zip"},
  };
  WriteFile("not_a_zip", "plain text");
  for (const Case& c : cases) {
    auto request = Store().Fetch("file://" + (AppDataPath() / c.file).string());
    ASSERT_TRUE(StepUntil([&] { return request->IsDone(); }, c.file));
    EXPECT_EQ(request->Error(), c.error) << c.file;
    EXPECT_THAT(request->ErrorText(), HasSubstr(c.message)) << c.file;
    EXPECT_EQ(assets::ArchiveStore::FetchedArchive(*request), nullptr);
  }
  // Neither failed fetch may leave a half-loaded archive behind in the store.
  EXPECT_TRUE(Store().Archives().empty());
}

}  // namespace
