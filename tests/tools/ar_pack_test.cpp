#include "tools/ar-pack/ar_pack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/assets/archive_contents.h"
#include "platform/assets/archive_writer.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;

const fs::path kArchives = fs::path(ARMOD_TEST_DATA_DIR) / "archives";

class ArPackTest : public ::testing::Test {
 protected:
  fs::path Path(const std::string& name) const { return temp_.Path() / name; }
  void Write(const fs::path& path, const std::string& text) const {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Read(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::uint8_t> Bytes(const fs::path& path) const {
    const std::string text = Read(path);
    return {text.begin(), text.end()};
  }
  int Build(const fs::path& manifest, const fs::path& archive) {
    return arpack::Build(manifest.string(), archive.string(), out_, err_);
  }
  std::ostringstream out_;
  std::ostringstream err_;
  armod::testing::TempFolder temp_;
};

TEST_F(ArPackTest, BuildsAnArchiveThatListsAndChecks) {
  const fs::path archive = Path("engine");
  ASSERT_EQ(Build(kArchives / "engine.manifest.json", archive), 0) << err_.str();
  EXPECT_EQ(arpack::List(archive.string(), out_, err_), 0);
  EXPECT_THAT(out_.str(), HasSubstr("ImageTarget-engine\n"));
  EXPECT_EQ(arpack::Check(archive.string(), out_, err_), 0) << err_.str();
  EXPECT_EQ(err_.str(), "");
}

// glTF models are packed in the engine's own layout under a format 2 manifest; a model that does not load
// is packed as it is, with a warning, and check then names it.
TEST_F(ArPackTest, BuildPacksModelsInTheEnginesLayoutOrWarnsAndKeepsTheGltf) {
  const fs::path archive = Path("engine");
  ASSERT_EQ(Build(kArchives / "engine.manifest.json", archive), 0) << err_.str();
  const assets::ArchiveContents packed = assets::ReadArchiveContents(Bytes(archive));
  EXPECT_TRUE(packed.entries.count("2CylinderEngine.glb.tables"));
  EXPECT_FALSE(packed.entries.count("2CylinderEngine.glb"));
  const std::string manifest(packed.entries.at("manifest.json").begin(),
                             packed.entries.at("manifest.json").end());
  EXPECT_THAT(manifest, HasSubstr("\"format\": 2"));

  Write(Path("src/manifest.json"), R"({"format": 1, "templates": [{"name": "T", "model": "m.glb"}]})");
  Write(Path("src/m.glb"), "glTF but not really");
  const fs::path broken = Path("broken");
  ASSERT_EQ(Build(Path("src/manifest.json"), broken), 0);
  EXPECT_THAT(err_.str(), HasSubstr("warning: model \"m.glb\" does not load"));
  EXPECT_TRUE(assets::ReadArchiveContents(Bytes(broken)).entries.count("m.glb"));
  EXPECT_EQ(arpack::Check(broken.string(), out_, err_), 1);
  EXPECT_THAT(err_.str(), HasSubstr("\"m.glb\" does not load"));
}

TEST_F(ArPackTest, CheckNamesTheTemplateAndTheProblem) {
  const fs::path archive = Path("broken");
  ASSERT_EQ(Build(kArchives / "unknown_component.manifest.json", archive), 0);
  EXPECT_EQ(arpack::Check(archive.string(), out_, err_), 1);
  EXPECT_THAT(err_.str(), HasSubstr("template \"Broken\""));
  EXPECT_THAT(err_.str(), HasSubstr("unknown component type \"NoSuchThing\""));
}

TEST_F(ArPackTest, BadManifestsAreRefusedAndLeaveTheOldArchiveIntact) {
  const fs::path archive = Path("out");
  Write(archive, "the previous archive");
  struct Case {
    const char* name;
    std::string manifest;
    const char* message;
  };
  const auto nested = [](std::size_t levels) {
    std::string text = R"({"format": 1, "templates": [)";
    for (std::size_t i = 1; i < levels; ++i) text += R"({"name": "o", "children": [)";
    text += R"({"name": "o"})";
    for (std::size_t i = 1; i < levels; ++i) text += "]}";
    return text + "]}";
  };
  const Case cases[] = {
      {"not JSON", "{", "is not valid JSON"},
      {"no templates", R"({"format": 1})", "\"templates\" array"},
      {"a file climbing out", R"({"format": 1, "files": ["../secret"], "templates": []})", "climbs out"},
      {"an absolute file", R"({"format": 1, "files": ["/etc/passwd"], "templates": []})", "absolute name"},
      {"a missing file", R"({"format": 1, "files": ["absent.png"], "templates": []})", "no such file"},
      {"a missing model", R"({"format": 1, "templates": [{"name": "T", "model": "absent.glb"}]})",
       "no such file"},
      {"a manifest nested 100,000 deep", nested(100000), "nests deeper than 256 levels"},
  };
  for (const Case& c : cases) {
    err_.str("");
    Write(Path("src/manifest.json"), c.manifest);
    EXPECT_EQ(Build(Path("src/manifest.json"), archive), 1) << c.name;
    EXPECT_THAT(err_.str(), HasSubstr(c.message)) << c.name;
    EXPECT_EQ(Read(archive), "the previous archive") << c.name;
  }
}

TEST_F(ArPackTest, HostileOrCorruptArchivesAreRefusedByCheckAndList) {
  const std::string manifest = R"({"format": 1, "templates": [{"name": "T"}]})";
  const std::vector<std::uint8_t> manifestBytes(manifest.begin(), manifest.end());
  assets::WriteArchiveFile(Path("hostile").string(),
                           {{"manifest.json", manifestBytes}, {"../../x", {1, 2, 3}}});
  Write(Path("corrupt"), "PK\x03\x04 not really a zip");
  for (const char* name : {"hostile", "corrupt", "absent"}) {
    err_.str("");
    EXPECT_EQ(arpack::Check(Path(name).string(), out_, err_), 1) << name;
    EXPECT_EQ(arpack::List(Path(name).string(), out_, err_), 1) << name;
    EXPECT_THAT(err_.str(), HasSubstr(Path(name).string())) << name;
  }
}

TEST_F(ArPackTest, HelpDocumentsTheCommandsAndTheManifest) {
  const fs::path output = Path("help.txt");
  const std::string command = std::string("\"") + ARMOD_AR_PACK + "\" --help > \"" + output.string() + "\"";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string help = Read(output);
  for (const char* text :
       {"build", "check", "list", "MANIFEST", "\"templates\"", "\"components\"", "builtin:"}) {
    EXPECT_THAT(help, HasSubstr(text));
  }
}

}  // namespace
