/*
 * Builds small manifests into archives in a temp folder, then lists, checks or reads back what
 * came out. Most tests call the arpack functions directly and judge the returned status and the
 * text in out_ and err_, while the help test runs the program itself. The statuses expected are 0
 * for success, 1 for content the loader refuses and 2 for a bad manifest or a path that is not
 * there. A refused build must leave whatever stood at the archive's path untouched. Several tests
 * break one thing in WriteModelArchive's sound manifest, or pack a faulty one with the last
 * argument true, so that check can be seen refusing it.
 */
#include "tools/ar-pack/ar_pack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/assets/archive_contents.h"
#include "platform/assets/archive_writer.h"
#include "tests/support/engine_fixture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

// Shared test data, read in place: tests copy from here or build from here into the temp folder,
// and must not write here.
const fs::path kArchives = fs::path(ARMOD_TEST_DATA_DIR) / "archives";

// GoogleTest makes a new fixture for each test, so the streams start empty. Within a test they
// keep growing across calls, which is why tests clear err_ before matching the words of one
// particular call.
class ArPackTest : public ::testing::Test {
 protected:
  fs::path Path(const std::string& name) const { return temp_.Path() / name; }
  // Replaces a file that exists, since an output stream truncates by default; tests rely on this
  // to rewrite the same manifest in a loop. The temporary stream closes at the end of its
  // statement, so the text is on disk before the next call reads it.
  void Write(const fs::path& path, const std::string& text) const {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // A file that is not there reads as an empty string, so comparing the result with known text
  // also fails when the file has been deleted.
  std::string Read(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::vector<std::uint8_t> Bytes(const fs::path& path) const {
    const std::string text = Read(path);
    return {text.begin(), text.end()};
  }
  // A model archive the model viewer shows: its target, with the model as its first child carrying a
  // picture colouring, in src/ with its model; `change` edits the manifest first.
  void WriteModelArchive(const std::function<void(nlohmann::json&)>& change = {}) {
    // Tests reach into this by position: templates[0] is the target and its children[0] the model.
    // Moving either breaks the edits they pass as `change`.
    nlohmann::json manifest = nlohmann::json::parse(R"({"format": 1, "templates": [
      {"name": "ImageTarget-box", "components": [{"type": "ModelImageTarget"}],
       "children": [{"name": "box", "model": "BoxTextured.glb", "components": [{"type": "PictureColoring"}]}]}]})");
    // The default argument is an empty function, which tests false, so the manifest is then
    // written unedited.
    if (change) change(manifest);
    Write(Path("src/manifest.json"), manifest.dump());
    fs::create_directories(Path("src"));
    // Puts the good model back each time. Without overwrite_existing a second call in the same
    // test would throw, as the loops over cases call this once a case.
    fs::copy_file(kArchives / "BoxTextured.glb", Path("src/BoxTextured.glb"),
                  fs::copy_options::overwrite_existing);
  }
  // The strict build, with the last argument of arpack::Build left at its default. Tests that want
  // the unchecked build call arpack::Build themselves and pass true.
  int Build(const fs::path& manifest, const fs::path& archive) {
    return arpack::Build(manifest.string(), archive.string(), out_, err_);
  }
  std::ostringstream out_;
  std::ostringstream err_;
  armod::testing::TempFolder temp_;
};

TEST_F(ArPackTest, BuildsAnArchiveThatListsAndChecks) {
  const fs::path archive = Path("box");
  WriteModelArchive();
  ASSERT_EQ(Build(Path("src/manifest.json"), archive), 0) << err_.str();
  EXPECT_EQ(arpack::List(archive.string(), out_, err_), 0);
  EXPECT_THAT(out_.str(), HasSubstr("ImageTarget-box\n"));
  EXPECT_EQ(arpack::Check(archive.string(), out_, err_), 0) << err_.str();
  EXPECT_THAT(out_.str(), HasSubstr(": 1 templates load\n"));
  // err_ was not cleared since the start, so this covers build, list and check together: a sound
  // archive draws not even a warning.
  EXPECT_EQ(err_.str(), "");
}

// glTF models are packed in the engine's own layout under a format 2 manifest; a model that does not load
// stops the build, or, unchecked, is packed as it is with a warning, and check then names it.
TEST_F(ArPackTest, BuildPacksModelsInTheEnginesLayoutOrRefusesOneThatDoesNotLoad) {
  const fs::path archive = Path("box");
  WriteModelArchive();
  ASSERT_EQ(Build(Path("src/manifest.json"), archive), 0) << err_.str();
  const assets::ArchiveContents packed = assets::ReadArchiveContents(Bytes(archive));
  EXPECT_TRUE(packed.entries.count("BoxTextured.glb.tables"));
  // The converted model takes the place of the source, under the source's name with .tables added;
  // both in one archive would be wrong.
  EXPECT_FALSE(packed.entries.count("BoxTextured.glb"));
  const std::string manifest(packed.entries.at("manifest.json").begin(),
                             packed.entries.at("manifest.json").end());
  EXPECT_THAT(manifest, HasSubstr("\"format\": 2"));

  // Kept from the successful build, to compare byte for byte after the refused one.
  const std::vector<std::uint8_t> good = Bytes(archive);
  Write(Path("src/BoxTextured.glb"), "glTF but not really");
  EXPECT_EQ(Build(Path("src/manifest.json"), archive), 1);
  EXPECT_THAT(err_.str(), HasSubstr("model \"BoxTextured.glb\" does not load"));
  EXPECT_EQ(Bytes(archive), good) << "the old archive stays";
  // No working file under the archive's name plus .checking may stay behind after a refusal.
  EXPECT_FALSE(fs::exists(Path("box.checking")));
  const fs::path broken = Path("broken");
  err_.str("");
  ASSERT_EQ(arpack::Build(Path("src/manifest.json").string(), broken.string(), out_, err_, true), 0);
  EXPECT_THAT(err_.str(), HasSubstr("warning: model \"BoxTextured.glb\" does not load"));
  // Unchecked, the unreadable model keeps its own name, without .tables, because it was not
  // converted.
  EXPECT_TRUE(assets::ReadArchiveContents(Bytes(broken)).entries.count("BoxTextured.glb"));
  EXPECT_EQ(arpack::Check(broken.string(), out_, err_), 1);
  EXPECT_THAT(err_.str(), HasSubstr("\"BoxTextured.glb\" does not load"));
}

TEST_F(ArPackTest, CheckNamesTheTemplateAndTheProblem) {
  const fs::path archive = Path("broken");
  EXPECT_EQ(Build(kArchives / "unknown_component.manifest.json", archive), 1);
  EXPECT_THAT(err_.str(), HasSubstr("unknown component type \"NoSuchThing\""));
  EXPECT_FALSE(fs::exists(archive));
  ASSERT_EQ(arpack::Build((kArchives / "unknown_component.manifest.json").string(), archive.string(), out_,
                          err_, true),
            0);
  // Drops what the unchecked build said, so the matches below can only come from check.
  err_.str("");
  EXPECT_EQ(arpack::Check(archive.string(), out_, err_), 1);
  EXPECT_THAT(err_.str(), HasSubstr("template \"Broken\""));
  EXPECT_THAT(err_.str(), HasSubstr("unknown component type \"NoSuchThing\""));
}

// Build and check refuse what the module's loader refuses, the model viewer's needs of a target included,
// with what to do; unchecked, build packs it and check still refuses it with the same words.
TEST_F(ArPackTest, BuildAndCheckRefuseWhatTheLoaderRefusesAndSayWhatToDo) {
  // One way to spoil the sound manifest, and the words that both build and check must use for it.
  struct Case {
    const char* name;
    std::function<void(nlohmann::json& manifest)> change;
    const char* message;
  };
  // The return type is spelled out so that a reference comes back; a plain lambda would return a
  // copy and the edits would be lost.
  const auto target = [](nlohmann::json& m) -> nlohmann::json& { return m["templates"][0]; };
  const Case cases[] = {
      {"a plain image target", [&](nlohmann::json& m) { target(m)["components"][0]["type"] = "ImageTarget"; },
       "carries the AR package's plain image target, not the module's ModelImageTarget"},
      {"no image target", [&](nlohmann::json& m) { target(m).erase("components"); },
       "carries no image target: add a ModelImageTarget component"},
      {"no picture colouring", [&](nlohmann::json& m) { target(m)["children"][0].erase("components"); },
       "has no picture colouring: add a PictureColoring component"},
      {"an unknown component type",
       [&](nlohmann::json& m) {
         // Appended beside the picture colouring, not in its place, so the unknown type is the
         // only thing wrong.
         target(m)["children"][0]["components"].push_back({{"type", "Wobbler"}});
       },
       "unknown component type \"Wobbler\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteModelArchive(c.change);
    err_.str("");
    EXPECT_EQ(Build(Path("src/manifest.json"), Path("out")), 1);
    EXPECT_THAT(err_.str(), HasSubstr(c.message));
    EXPECT_FALSE(fs::exists(Path("out")));
    ASSERT_EQ(arpack::Build(Path("src/manifest.json").string(), Path("out").string(), out_, err_, true), 0);
    err_.str("");
    EXPECT_EQ(arpack::Check(Path("out").string(), out_, err_), 1);
    EXPECT_THAT(err_.str(), HasSubstr(c.message));
    // The next case expects no archive after its refused build, so this one's must go first.
    fs::remove(Path("out"));
  }
}

// Models the loader refuses stop the build with what to do; what it drops of a model is warned of.
TEST_F(ArPackTest, GltfModelsTheLoaderRefusesStopTheBuildAndDroppedPartsAreWarnedOf) {
  // Sound apart from what the case does with its buffer: byteLength 4 matches the four bytes of
  // "abcd" written to m.bin below.
  const std::string gltf2 =
      R"({"asset": {"version": "2.0"}, "buffers": [{"uri": "m.bin", "byteLength": 4}], "nodes": [{}],)"
      R"( "scenes": [{"nodes": [0]}]})";
  // listBin says whether the manifest lists m.bin. The file is on disk in each case, so with false
  // the refusal is about the missing listing, not a missing file.
  struct Case {
    const char* name;
    std::string gltf;
    bool listBin;
    const char* message;
  };
  const Case cases[] = {
      {"glTF 1.0", R"({"asset": {"version": "1.0"}, "nodes": []})", true,
       "glTF 1.0 is not supported: convert to glTF 2.0"},
      {"its buffer not in files", gltf2, false, "list \"m.bin\" in \"files\""},
      {"a wrongly typed field", R"({"asset": {"version": "2.0"}, "nodes": [{"mesh": "0"}]})", true,
       "/nodes/0/mesh: expected an integer, found a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(Path("src/m.gltf"), c.gltf);
    Write(Path("src/m.bin"), "abcd");
    WriteModelArchive([&](nlohmann::json& m) {
      // Points the model at the case's glTF; the BoxTextured.glb that is still copied goes unused.
      m["templates"][0]["children"][0]["model"] = "m.gltf";
      if (c.listBin) m["files"] = {"m.bin"};
    });
    err_.str("");
    EXPECT_EQ(Build(Path("src/manifest.json"), Path("out")), 1);
    EXPECT_THAT(err_.str(), HasSubstr(c.message));
  }
  err_.str("");
  ASSERT_EQ(arpack::Build((kArchives / "morph.manifest.json").string(), Path("morph").string(), out_, err_),
            0)
      << err_.str();
  // These three are warnings only: the build above has returned 0 with them in err_.
  EXPECT_THAT(err_.str(), HasSubstr("drops 1 animation: the module plays no glTF animation"));
  EXPECT_THAT(err_.str(), HasSubstr("drops the morph targets of 1 mesh"));
  EXPECT_THAT(err_.str(), HasSubstr("no template is named ImageTarget-NAME"));
}

TEST_F(ArPackTest, BadManifestsAreRefusedAndLeaveTheOldArchiveIntact) {
  const fs::path archive = Path("out");
  // Not an archive at all, just text that is easy to compare: a refused build should neither read
  // nor replace it.
  Write(archive, "the previous archive");
  struct Case {
    const char* name;
    std::string manifest;
    const char* message;
  };
  // Makes a manifest with `levels` templates, each the only child of the one before. Both loops
  // start at 1 because the innermost has no children: nested(2) opens one parent, adds {"name":
  // "o"} and closes one parent. The 100,000 used below must end in a message and status 2, not in
  // exhausted stack from recursion.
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
    EXPECT_EQ(Build(Path("src/manifest.json"), archive), 2) << c.name;
    EXPECT_THAT(err_.str(), HasSubstr(c.message)) << c.name;
    EXPECT_EQ(Read(archive), "the previous archive") << c.name;
  }
}

TEST_F(ArPackTest, HostileOrCorruptArchivesAreRefusedByCheckAndList) {
  const std::string manifest = R"({"format": 1, "templates": [{"name": "T"}]})";
  const std::vector<std::uint8_t> manifestBytes(manifest.begin(), manifest.end());
  // Written with the archive writer directly, since build refuses names that climb out, as the
  // test above shows, and could not produce this entry.
  assets::WriteArchiveFile(Path("hostile").string(),
                           {{"manifest.json", manifestBytes}, {"../../x", {1, 2, 3}}});
  // Opens as a zip file does but has no entries behind it, so looking at the first bytes alone
  // would not refuse it.
  Write(Path("corrupt"), "PK\x03\x04 not really a zip");
  // A file that is not there is a bad input (2); one that is, but that the module refuses, fails the check.
  for (const char* name : {"hostile", "corrupt", "absent"}) {
    err_.str("");
    const int status = std::string(name) == "absent" ? 2 : 1;
    EXPECT_EQ(arpack::Check(Path(name).string(), out_, err_), status) << name;
    EXPECT_EQ(arpack::List(Path(name).string(), out_, err_), status) << name;
    EXPECT_THAT(err_.str(), HasSubstr(Path(name).string())) << name;
  }
}

TEST_F(ArPackTest, HelpDocumentsTheCommandsAndHelpManifestTheManifest) {
  // Runs the built program through the shell, so its argument handling is covered too. Only
  // standard output is redirected, so help printed to the error stream would not be found. The
  // lambda returns a value, which rules out ASSERT macros inside it.
  const auto run = [this](const std::string& arguments) {
    const fs::path output = Path("help.txt");
    const std::string command =
        std::string("\"") + ARMOD_AR_PACK + "\" " + arguments + " > \"" + output.string() + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << arguments;
    return Read(output);
  };
  const std::string help = run("--help");
  for (const char* text : {"build", "check", "list", "rate", "new", "help manifest", "Exit status"})
    EXPECT_THAT(help, HasSubstr(text));
  const std::string manifest = run("help manifest");
  for (const char* text : {"MANIFEST", "\"templates\"", "\"components\"", "builtin:"})
    EXPECT_THAT(manifest, HasSubstr(text));
  // A command's help shows its own options, not the manifest's reference.
  for (const char* command : {"build", "rate", "new"}) {
    const std::string own = run(std::string(command) + " --help");
    EXPECT_THAT(own, Not(HasSubstr("\"components\""))) << command;
    EXPECT_THAT(own, HasSubstr("Exit status")) << command;
  }
}

}  // namespace
