// The metadata store on real files in the test's temp folder: exact bytes, round trips, hostile IDs,
// injected write faults and what LoadAll makes of each kind of folder entry.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/file_service.h"
#include "platform/engine/printable_text.h"
#include "sparse_map_editor/map_meta_manager.h"
#include "tests/support/engine_fixture.h"

namespace SpatialMap_SparseSpatialMap {
namespace {

namespace fs = std::filesystem;
using PropInfo = MapMeta::PropInfo;

// Builds a record without checking the ID, so that tests can also make records the store has to
// refuse.
MapMeta Meta(std::string id, std::string name, std::vector<PropInfo> props = {}) {
  return MapMeta(ar::SparseSpatialMapInfo{std::move(id), std::move(name)}, std::move(props));
}

// Reads in binary mode so that line ends are not translated and contents compare byte for byte. A
// missing file reads as an empty string, not as an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Puts a file on disk without going through the store. The folder must exist already, since a
// stream that fails to open writes nothing and reports nothing here. The file is closed on return,
// so the store can read it at once.
void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class MapMetaStoreTest : public armod::testing::EngineTest {
 protected:
  fs::path Root() const { return AppDataPath() / "SparseSpatialMap"; }

  // Every file under the app data folder with its content, to show that nothing changed.
  std::map<std::string, std::string> Disk() const {
    // Keyed by full path, so two snapshots compare equal whatever order the folders are walked in.
    // Folders are entered as well, which makes a newly created empty one show up as a difference.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(AppDataPath())) {
      files[entry.path().string()] = entry.is_regular_file() ? ReadFile(entry.path()) : "<folder>";
    }
    return files;
  }

  // Counts log lines that contain the text. A line that has it twice counts once.
  int LinesWith(const std::string& text) const {
    int count = 0;
    for (const auto& line : Logged()) count += line.text.find(text) != std::string::npos;
    return count;
  }

  // Keeps the order of the list, so a caller that loads several files has to sort before
  // comparing.
  std::vector<std::string> Ids(const MapMetaList& metas) {
    std::vector<std::string> ids;
    for (const auto& meta : metas) ids.push_back(meta->Map.ID);
    return ids;
  }
};

TEST_F(MapMetaStoreTest, AKnownRecordIsWrittenAsOneLineOfExactBytes) {
  // The values pin the number format: whole floats are written without a decimal part, 0.2f as 0.2
  // and not with the digits of its double value, and negative zero keeps its sign as -0.0.
  PropInfo cube{"Cube", {1, 2.5f, -0.0f}, {0, 0, 0, 1}, {0.2f, 0.2f, 0.2f}};
  ASSERT_TRUE(MapMetaManager::Save(Engine(), Meta("id_1", "Room", {cube})));
  EXPECT_EQ(ReadFile(Root() / "id_1.meta"),
            R"({"Map":{"ID":"id_1","Name":"Room"},"Props":[{"Name":"Cube","Position":[1,2.5,-0.0],)"
            R"("Rotation":[0,0,0,1],"Scale":[0.2,0.2,0.2]}]})");
  // A record without props still gets the Props key, with an empty array.
  ASSERT_TRUE(MapMetaManager::Save(Engine(), Meta("bare", "No props")));
  EXPECT_EQ(ReadFile(Root() / "bare.meta"), R"({"Map":{"ID":"bare","Name":"No props"},"Props":[]})");
}

TEST_F(MapMetaStoreTest, RecordsReadBackAsWritten) {
  // 1e-38f lies below the smallest normal float and 3.4e38f just under the largest, so a loss of
  // precision or range in the text would show.
  const float tiny = 1e-38f;
  const float huge = 3.4e38f;
  struct Case {
    const char* what;
    MapMeta meta;
  };
  // The escaped names mix quotes, backslashes and line feeds with UTF-8 sequences of two, three
  // and four bytes. In the last case two props share the name One, which shows that props are kept
  // as an ordered list and not merged by name.
  const std::vector<Case> cases = {
      {"no props", Meta("a", "plain")},
      {"negative zero and extremes",
       Meta("b", "numbers", {PropInfo{"Cube", {-0.0f, tiny, huge}, {0.5f, -0.5f, 0.5f, -0.5f}, {1, 1, 1}}})},
      {"names to escape", Meta("c", "quote \" backslash \\ line\nfeed \xC3\xA9\xE5\x9C\xB0\xF0\x9F\x97\xBA",
                               {PropInfo{"V\"i\\d\ne\xC3\xB6", {1, 2, 3}, {0, 0, 0, 1}, {2, 2, 2}}})},
      {"several props in order", Meta("d", "three",
                                      {PropInfo{"One", {1, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
                                       PropInfo{"Two", {0, 1, 0}, {0, 1, 0, 0}, {0.1f, 0.1f, 0.1f}},
                                       PropInfo{"One", {0, 0, 1}, {1, 0, 0, 0}, {3, 3, 3}}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty store, so the one record loaded can only be its own.
    fs::remove_all(Root());
    ASSERT_TRUE(MapMetaManager::Save(Engine(), c.meta));
    const MapMetaList loaded = MapMetaManager::LoadAll(Engine());
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->Map, c.meta.Map);
    ASSERT_EQ(loaded[0]->Props.size(), c.meta.Props.size());
    for (std::size_t i = 0; i < c.meta.Props.size(); ++i) {
      const PropInfo& want = c.meta.Props[i];
      const PropInfo& got = loaded[0]->Props[i];
      EXPECT_EQ(got.Name, want.Name);
      EXPECT_EQ(got.Position, want.Position);
      EXPECT_EQ(got.Rotation, want.Rotation);
      EXPECT_EQ(got.Scale, want.Scale);
      // Negative zero compares equal to zero, so the comparison of positions above would miss a
      // lost sign. The sign bits are compared for that reason.
      for (std::size_t k = 0; k < want.Position.size(); ++k)
        EXPECT_EQ(std::signbit(got.Position[k]), std::signbit(want.Position[k]));
    }
  }
}

// The file is named by the ID, so a second save under the same ID replaces the first even though
// the map's name differs. The count of one also rules out a temporary file left beside it.
TEST_F(MapMetaStoreTest, SavingOneMapTwiceLeavesOneFileWithTheSecondContent) {
  ASSERT_TRUE(MapMetaManager::Save(Engine(), Meta("same", "first")));
  ASSERT_TRUE(MapMetaManager::Save(Engine(), Meta("same", "second")));
  EXPECT_EQ(std::distance(fs::directory_iterator(Root()), fs::directory_iterator()), 1);
  const MapMetaList loaded = MapMetaManager::LoadAll(Engine());
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0]->Map.Name, "second");
}

TEST_F(MapMetaStoreTest, HostileIdsAreRefusedAndTheDiskIsLeftAlone) {
  ASSERT_TRUE(MapMetaManager::Save(Engine(), Meta("kept", "Kept")));
  // Bait outside the store's folder: the ID "../sentinel" joined to that folder would lead to this
  // file, and the disk comparison below would show any change to it.
  WriteFile(AppDataPath() / "sentinel.meta", "outside");
  WriteFile(AppDataPath() / ".meta", "outside too");
  // The IDs cover empty and dotted names, separators of both kinds, control characters, device
  // names reserved on Windows in mixed case, and lengths over the limit, where 129 is just one too
  // many. The ID with a zero byte is given its length, since a plain literal would end at that
  // byte.
  const std::vector<std::string> ids = {"",
                                        ".",
                                        "..",
                                        "...",
                                        "a/b",
                                        "a\\b",
                                        "/abs",
                                        std::string("a\0b", 3),
                                        std::string(129, 'x'),
                                        std::string(300, 'y'),
                                        "CON",
                                        "nul",
                                        "Com1",
                                        "lpt9",
                                        "a b",
                                        "a.b",
                                        "../sentinel",
                                        "kept\n"};
  for (const std::string& id : ids) {
    SCOPED_TRACE("ID \"" + id + "\"");
    // Taken anew for each ID, and compared after both the save and the delete have been refused.
    const auto before = Disk();
    ClearLogged();
    EXPECT_FALSE(MapMetaManager::Save(Engine(), Meta(id, "hostile")));
    // Exactly one line for a refusal: neither silence nor a second report of the same failure.
    EXPECT_EQ(LinesWith("Map meta not saved"), 1);
    EXPECT_FALSE(MapMetaManager::Delete(Engine(), Meta(id, "hostile")));
    EXPECT_EQ(LinesWith("Map meta not deleted"), 1);
    EXPECT_EQ(Disk(), before);
  }
  // Log lines stay one line and name the file that was refused.
  ClearLogged();
  // The line feed in the ID has to appear in the log as the four characters \x0a, so that an ID
  // cannot break one entry into two.
  MapMetaManager::Save(Engine(), Meta("a\nb", "x"));
  ASSERT_EQ(Logged().size(), 1u);
  EXPECT_EQ(Logged()[0].text.find('\n'), std::string::npos);
  EXPECT_NE(Logged()[0].text.find("SparseSpatialMap/a\\x0ab.meta"), std::string::npos) << Logged()[0].text;
  // The longest storable ID and the reserved names' neighbours are fine.
  for (const std::string& id : {std::string(128, 'z'), std::string("CON1"), std::string("COM0"),
                                std::string("LPT"), std::string("nul_")}) {
    // 128 characters is the limit itself. The others come close to reserved names such as CON,
    // COM1 and LPT1 without being one, so the check has to match whole names and not beginnings.
    EXPECT_TRUE(MapMetaManager::Save(Engine(), Meta(id, "ok"))) << id;
    EXPECT_TRUE(MapMetaManager::Delete(Engine(), Meta(id, "ok"))) << id;
  }
}

TEST_F(MapMetaStoreTest, AFailedWriteKeepsTheOldFileWholeAndLeavesNothingElse) {
  struct Case {
    const char* what;
    engine::WriteFault fault;
  };
  // One fault for each step of a save: writing, flushing, syncing and renaming. The new content
  // goes to another file and takes the old one's place only by the rename, so a failure at any of
  // these steps leaves the old file as it was.
  const std::vector<Case> cases = {
      {"disk full midway", {engine::WriteStep::Write, 1, ENOSPC, true}},
      {"read-only at flush", {engine::WriteStep::Flush, 1, EROFS, false}},
      {"device error at sync", {engine::WriteStep::Sync, 1, EIO, false}},
      {"rename refused", {engine::WriteStep::Rename, 1, EIO, false}},
  };
  ASSERT_TRUE(MapMetaManager::Save(Engine(), Meta("map", "old")));
  const std::string old = ReadFile(Root() / "map.meta");
  // Fifty props make this record much longer than the old one, so a partial overwrite could not
  // pass for the old content.
  const MapMeta bigger =
      Meta("map", "new", std::vector<PropInfo>(50, PropInfo{"Cube", {1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearLogged();
    Engine().Files().SetWriteFault(c.fault);
    EXPECT_FALSE(MapMetaManager::Save(Engine(), bigger));
    // The fault is lifted before the checks, so that it cannot reach the next case or the save
    // after the loop.
    Engine().Files().SetWriteFault(std::nullopt);
    EXPECT_EQ(LinesWith("Map meta not saved"), 1);
    EXPECT_EQ(LinesWith("map.meta"), 1);
    EXPECT_EQ(ReadFile(Root() / "map.meta"), old);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Root()))
      names.push_back(entry.path().filename().string());
    // The list of names has to match exactly, so a temporary file left by the failed save would
    // fail here.
    EXPECT_EQ(names, std::vector<std::string>{"map.meta"});
  }
  // A record that JSON cannot hold is refused the same way.
  ClearLogged();
  // JSON has no way to write NaN. The save has to fail without touching the file already stored
  // under this ID.
  EXPECT_FALSE(MapMetaManager::Save(
      Engine(),
      Meta("map", "nan",
           {PropInfo{"Cube", {std::numeric_limits<float>::quiet_NaN(), 0, 0}, {0, 0, 0, 1}, {1, 1, 1}}})));
  EXPECT_EQ(LinesWith("map.meta"), 1);
  EXPECT_EQ(ReadFile(Root() / "map.meta"), old);
}

TEST_F(MapMetaStoreTest, LoadAllListsWhatItCanReadAndLogsTheRest) {
  const std::string good = R"({"Map":{"ID":"good","Name":"Good"},"Props":[]})";
  struct Entry {
    std::string name;
    std::string text;  // "<folder>" makes a folder
  };
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::vector<std::string> ids;
    int logLines;
  };
  // The number is the count of log lines expected. Other extensions, folders and blank files are
  // passed over silently, while broken JSON and wrong types cost one line each: four bad files
  // give 4. The ID is taken from the content, so renamed.meta lists as good, and even "../x" is
  // listed although saving or deleting it would be refused.
  const std::vector<Case> cases = {
      {"not a .meta file", {{"good.meta", good}, {"other.txt", good}, {"good.meta.bak", good}}, {"good"}, 0},
      {"invalid JSON", {{"good.meta", good}, {"broken.meta", "{\"Map\":"}}, {"good"}, 1},
      {"empty and blank text",
       {{"good.meta", good}, {"empty.meta", ""}, {"blank.meta", " \r\n\t "}},
       {"good"},
       0},
      {"wrong types",
       {{"good.meta", good},
        {"id.meta", R"({"Map":{"ID":5,"Name":"x"},"Props":[]})"},
        {"props.meta", R"({"Map":{"ID":"p","Name":"x"},"Props":{}})"},
        {"position.meta", R"({"Map":{"ID":"q","Name":"x"},"Props":[{"Name":"C","Position":["1",2,3]}]})"},
        {"array.meta", "[1,2]"}},
       {"good"},
       4},
      {"a folder named like a file", {{"good.meta", good}, {"x.meta", "<folder>"}}, {"good"}, 0},
      {"base name differing from the ID", {{"renamed.meta", good}}, {"good"}, 0},
      {"an ID the store would refuse",
       {{"odd.meta", R"({"Map":{"ID":"../x","Name":"odd"},"Props":[]})"}},
       {"../x"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Root());
    fs::create_directories(Root());
    for (const Entry& e : c.entries) {
      if (e.text == "<folder>") {
        fs::create_directories(Root() / e.name);
      } else {
        WriteFile(Root() / e.name, e.text);
      }
    }
    ClearLogged();
    std::vector<std::string> ids = Ids(MapMetaManager::LoadAll(Engine()));
    // Folders are walked in no fixed order, so the IDs are sorted before they are compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(static_cast<int>(Logged().size()), c.logLines);
    for (const auto& line : Logged())
      EXPECT_NE(line.text.find(Root().string()), std::string::npos) << line.text;
  }
}

// A file whose bytes are not UTF-8 is named in a log line that is itself valid UTF-8: its bytes are
// escaped as a refused ID's are.
TEST_F(MapMetaStoreTest, AFileThatIsNotUtf8IsLoggedWithItsBytesEscaped) {
  fs::create_directories(Root());
  // This file has the bad bytes in its content and the next one in its name, so both ways for them
  // to reach a log line are covered.
  WriteFile(Root() / "bad.meta", "{\"Map\":{\"ID\":\"a\xff\xfe\",\"Name\":\"x\"},\"Props\":[]}");
  WriteFile(Root() / "na\xefme.meta", "{\"Map\":");
  ClearLogged();
  EXPECT_TRUE(MapMetaManager::LoadAll(Engine()).empty());
  ASSERT_EQ(Logged().size(), 2u);
  for (const auto& line : Logged()) {
    // PrintableText escapes whatever is not printable, so a line that it returns unchanged had
    // nothing left to escape.
    EXPECT_EQ(engine::PrintableText(line.text), line.text) << "valid UTF-8 without control bytes";
    EXPECT_NE(line.text.find("\\x"), std::string::npos) << line.text;
  }
}

TEST_F(MapMetaStoreTest, AFreshInstallGetsItsFolderOnFirstUse) {
  ASSERT_FALSE(fs::exists(Root()));
  // Loading creates the missing folder and returns an empty list.
  EXPECT_TRUE(MapMetaManager::LoadAll(Engine()).empty());
  EXPECT_TRUE(fs::is_directory(Root()));
  // Saving has to create the folder as well, since it can vanish after the first load.
  fs::remove_all(Root());
  EXPECT_TRUE(MapMetaManager::Save(Engine(), Meta("again", "made again")));
  EXPECT_TRUE(fs::exists(Root() / "again.meta"));
}

TEST_F(MapMetaStoreTest, DeleteLooksForTheFileOfTheId) {
  WriteFile(AppDataPath() / "x", "");
  ASSERT_TRUE(MapMetaManager::Save(Engine(), Meta("gone", "Gone")));
  ClearLogged();
  EXPECT_TRUE(MapMetaManager::Delete(Engine(), Meta("gone", "Gone")));
  EXPECT_FALSE(fs::exists(Root() / "gone.meta"));
  // The result says whether a file was removed, so a second delete returns false. Unlike a refused
  // ID, it logs nothing.
  EXPECT_FALSE(MapMetaManager::Delete(Engine(), Meta("gone", "Gone")));
  EXPECT_TRUE(Logged().empty()) << "a file already gone is no failure";
  // A file whose base name is not its ID stays and is listed again.
  WriteFile(Root() / "renamed.meta", R"({"Map":{"ID":"real","Name":"R"},"Props":[]})");
  const MapMetaList loaded = MapMetaManager::LoadAll(Engine());
  ASSERT_EQ(loaded.size(), 1u);
  // Delete builds the file name from the ID and looks for real.meta, which does not exist. It does
  // not search the contents, so renamed.meta stays.
  EXPECT_FALSE(MapMetaManager::Delete(Engine(), *loaded[0]));
  EXPECT_TRUE(fs::exists(Root() / "renamed.meta"));
  EXPECT_EQ(MapMetaManager::LoadAll(Engine()).size(), 1u);
}

TEST_F(MapMetaStoreTest, EachEngineHasItsOwnFolder) {
  armod::testing::TempFolder other;
  {
    // The inner scope ends the second engine before its temporary folder, declared outside, is
    // removed.
    engine::Engine second;
    // The folder has to be set before the store is first used with this engine, because the store
    // finds its files through the engine it is given.
    second.SetAppDataFolder(other.Path().string());
    ASSERT_TRUE(MapMetaManager::Save(Engine(), Meta("first", "1")));
    ASSERT_TRUE(MapMetaManager::Save(second, Meta("second", "2")));
    EXPECT_EQ(Ids(MapMetaManager::LoadAll(second)), std::vector<std::string>{"second"});
    second.Shutdown();
  }
  // Checked after the second engine is gone: neither its save nor its shutdown touched the first
  // engine's records.
  EXPECT_EQ(Ids(MapMetaManager::LoadAll(Engine())), std::vector<std::string>{"first"});
  EXPECT_TRUE(fs::exists(other.Path() / "SparseSpatialMap" / "second.meta"));
}

}  // namespace
}  // namespace SpatialMap_SparseSpatialMap
