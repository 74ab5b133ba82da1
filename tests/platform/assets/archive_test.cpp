/*
 * Loads zip archives through the engine's asset store and checks what comes out: templates with
 * their references and meshes, copies placed in a scene, unloading, and the error for input that
 * is refused. Ready-made archives are copied into the app data folder; the rest are composed as
 * manifest and glTF text, packed by the archive writer and read back as bytes, which some tests
 * then alter. A load gives either a pointer that is good until the archive is unloaded, or null
 * and a logged error. Tests that expect exact errors depend on the log holding nothing from an
 * earlier load.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <random>

#include "platform/assets/archive_store.h"
#include "platform/assets/archive_writer.h"
#include "platform/assets/material.h"
#include "platform/assets/model.h"
#include "platform/assets/texture2d.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "platform/graphics/mesh_filter.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/physics/box_collider.h"
#include "platform/physics/physics_world.h"
#include "tests/platform/assets/test_files.h"
#include "tests/platform/assets/test_types.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/json_number_cases.h"

namespace {

using armod::testing::ReadBytes;
using armod::testing::TestArchive;
using armod::testing::TestSpeaker;
using ::testing::HasSubstr;

class ArchiveTest : public armod::testing::EngineTest {
 protected:
  ArchiveTest() { armod::testing::RegisterTestTypes(Engine().Service<assets::ComponentRegistry>()); }
  assets::ArchiveStore& Store() { return Engine().Service<assets::ArchiveStore>(); }
  // A copy in the app data folder, as the host would put it there.
  std::string Place(const std::string& archive, const std::string& as = "") {
    // An empty `as` keeps the archive's own name; another name lets one archive be placed twice,
    // or two archives take turns under one path.
    const auto path = AppDataPath() / (as.empty() ? archive : as);
    // Without overwriting, the second placement under the name "model" would fail because the
    // first file is still there.
    std::filesystem::copy_file(TestArchive(archive), path, std::filesystem::copy_options::overwrite_existing);
    return path.string();
  }
  // Looks at direct children only and returns the first one with the name, or null. A deeper
  // object has to be reached one level at a time.
  static engine::SceneObject* Child(engine::SceneObject& object, const std::string& name) {
    for (const auto& c : object.Children()) {
      if (c->Name() == name) return c.get();
    }
    return nullptr;
  }
};

TEST_F(ArchiveTest, ATemplateLoadsWithItsHierarchyFieldsReferencesMeshesAndClip) {
  assets::AssetArchive* archive = Store().LoadFromFile(Place("sample"));
  ASSERT_NE(archive, nullptr) << ::testing::PrintToString(LoggedTexts());
  // The match is exact and ordered, so an extra template or a changed order fails here as well.
  EXPECT_THAT(archive->TemplateNames(), ::testing::ElementsAre("ImageTarget-sample", "Plain"));
  engine::SceneObject* root = archive->Template("ImageTarget-sample");
  ASSERT_NE(root, nullptr);
  engine::SceneObject* model = Child(*root, "Model");
  engine::SceneObject* door = Child(*root, "Door");
  ASSERT_TRUE(model && door);
  EXPECT_EQ(model->GetTransform().LocalPosition(), engine::Vector3(0, 0.5f, 0));
  EXPECT_FALSE(door->ActiveSelf());
  EXPECT_EQ(door->Layer(), 2);

  auto* filter = model->GetComponentInChildren<graphics::MeshFilter>(true);
  ASSERT_NE(filter, nullptr) << "the glTF nodes become children of Model";
  ASSERT_TRUE(filter->mesh);
  // A box has six faces of two triangles each, hence 12.
  EXPECT_EQ(filter->mesh->TriangleCount(), 12);
  auto* renderer = filter->Owner().GetComponent<graphics::MeshRenderer>();
  ASSERT_TRUE(renderer && renderer->material);
  EXPECT_TRUE(renderer->material->mainTexture) << "the box's picture is its material's main texture";

  auto* speaker = door->GetComponent<TestSpeaker>();
  ASSERT_NE(speaker, nullptr);
  ASSERT_TRUE(speaker->clip);
  EXPECT_EQ(speaker->clip->samples, 800u);
  EXPECT_FLOAT_EQ(speaker->volume, 0.5f);
  // References written as text in the manifest must end up at the very objects of this template,
  // so pointers are compared and not names.
  EXPECT_EQ(speaker->target.Get(), model);
  EXPECT_EQ(speaker->collider.Get(), model->GetComponent<physics::BoxCollider>());
  // An assertion and not an expectation, since the next line indexes the first call and needs it
  // to exist.
  ASSERT_EQ(speaker->clicked.PersistentCalls().size(), 1u);
  EXPECT_EQ(speaker->clicked.PersistentCalls()[0].target.Get(), speaker);

  auto* plain = archive->Template("Plain");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetTransform().LocalScale(), engine::Vector3(2, 2, 2));
  EXPECT_EQ(plain->GetComponent<graphics::MeshRenderer>()->material->Name(), "Materials/Lumo");
  // An unknown name gives null and is no failure of the archive.
  EXPECT_EQ(archive->Template("Absent"), nullptr);
}

TEST_F(ArchiveTest, ACopyInTheSceneIsReAimedAndUnloadingTakesTheAssetsAway) {
  assets::AssetArchive* archive = Store().LoadFromFile(Place("sample"));
  ASSERT_NE(archive, nullptr);
  engine::SceneObject& copy = Engine().Instantiate(*archive->Template("ImageTarget-sample"),
                                                   engine::Vector3(0, 0, 5), engine::Quaternion(1, 0, 0, 0));
  EXPECT_EQ(copy.Name(), "ImageTarget-sample(Clone)");
  engine::SceneObject* model = Child(copy, "Model");
  auto* speaker = Child(copy, "Door")->GetComponent<TestSpeaker>();
  // The template's speaker aims at the template's Model. After copying, the same field must aim at
  // the copy's Model, or a change made through the copy would reach the template. The collider and
  // the event target follow the same rule.
  EXPECT_EQ(speaker->target.Get(), model);
  EXPECT_EQ(speaker->collider.Get(), model->GetComponent<physics::BoxCollider>());
  EXPECT_EQ(speaker->clicked.PersistentCalls()[0].target.Get(), speaker);

  // The copy's collider takes part in casts where the copy stands.
  auto hit = physics::Raycast(Engine(), engine::Ray{{0, 0.5f, 0}, {0, 0, 1}});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->object.Get(), model);
  // The ray starts at z = 0 and runs along z at height 0.5, which is Model's own height. The copy
  // stands at z = 5, so a hit at 4.5 is the near side of a collider reaching 0.5 in front of its
  // centre.
  EXPECT_NEAR(hit->distance, 4.5f, 1e-3f);

  auto* filter = model->GetComponentInChildren<graphics::MeshFilter>();
  ASSERT_TRUE(filter->mesh);
  // The copy's components live on, but the mesh and clip they refer to belong to the archive.
  // Their references must turn empty, which the checks below read as false, and not point at freed
  // memory.
  Store().UnloadAll();
  EXPECT_TRUE(Store().Archives().empty());
  EXPECT_FALSE(filter->mesh) << "the mesh went with its archive";
  EXPECT_FALSE(speaker->clip);
  // Frames run before the lookup, so the copy is shown to survive the engine's stepping as well as
  // the unload call itself.
  StepFrames();
  EXPECT_EQ(Engine().Find("ImageTarget-sample(Clone)"), &copy) << "copies in the scene stay";
}

TEST_F(ArchiveTest, OpeningAPathAgainReadsTheFileAsItIsNow) {
  const std::string path = Place("sample", "model");
  ASSERT_NE(Store().LoadFromFile(path), nullptr);
  // Replaces the file while the archive read from it earlier is still loaded. The second load must
  // show the new content, so the store may not answer from what it knows about the path.
  Place("engine", "model");
  assets::AssetArchive* second = Store().LoadFromFile(path);
  ASSERT_NE(second, nullptr);
  EXPECT_THAT(second->TemplateNames(), ::testing::ElementsAre("ImageTarget-engine"));
  // Loading the path again adds an archive and does not replace the first, so pointers into the
  // first one stay good.
  EXPECT_EQ(Store().Archives().size(), 2u);
}

TEST_F(ArchiveTest, UnloadingOneArchiveLeavesTheOthers) {
  assets::AssetArchive* first = Store().LoadFromFile(Place("sample", "first"));
  assets::AssetArchive* second = Store().LoadFromFile(Place("sample", "second"));
  ASSERT_TRUE(first && second);
  // A Ref can be asked after its object is gone, while a plain pointer could not. It is taken
  // before the unload, and `first` itself is not touched afterwards.
  engine::Ref<engine::SceneObject> firstTemplate = first->Template("ImageTarget-sample");
  Store().Unload(*first);
  // Both archives came from identical files, so this also shows that unloading goes by the archive
  // and not by its content.
  EXPECT_THAT(Store().Archives(), ::testing::ElementsAre(second));
  EXPECT_FALSE(firstTemplate) << "its templates went with it";
  EXPECT_NE(second->Template("ImageTarget-sample"), nullptr);
}

TEST_F(ArchiveTest, TheLargeEngineModelLoadsAllItsMeshes) {
  assets::AssetArchive* archive = Store().LoadFromFile(Place("engine"));
  ASSERT_NE(archive, nullptr);
  engine::SceneObject& copy = Engine().Instantiate(*archive->Template("ImageTarget-engine"));
  // Sums over the filters of the whole copy, so losing a large part of the model would pull the
  // total below the bound even if some meshes arrived.
  std::size_t vertices = 0;
  for (auto* filter : copy.GetComponentsInChildren<graphics::MeshFilter>())
    vertices += filter->mesh->vertices.size();
  EXPECT_GT(vertices, 50000u);
}

TEST_F(ArchiveTest, AGltfFileFindsItsBufferInTheArchiveAndMeshCollidersTakeItsMesh) {
  assets::AssetArchive* archive = Store().LoadFromFile(Place("morph"));
  ASSERT_NE(archive, nullptr) << ::testing::PrintToString(LoggedTexts());
  engine::SceneObject& copy = Engine().Instantiate(*archive->Template("Morph"), engine::Vector3(0, 0, 5),
                                                   engine::Quaternion(1, 0, 0, 0));
  auto* filter = copy.GetComponentInChildren<graphics::MeshFilter>();
  ASSERT_TRUE(filter && filter->mesh);
  EXPECT_EQ(filter->mesh->Name(), "Cube");
  auto hit = physics::Raycast(Engine(), engine::Ray{{0, 0, 0}, {0, 0, 1}});
  ASSERT_TRUE(hit);
  // The collider sits on the template's root, while the mesh is looked up from the root through
  // its children. A hit on the root shows that the collider took the model's mesh.
  EXPECT_EQ(hit->object.Get(), &copy);
  // The copy stands at z = 5, so these bounds ask for a surface in front of its centre and at most
  // 1.5 nearer to the ray's start. A range is enough, as the exact surface depends on the mesh.
  EXPECT_GT(hit->distance, 3.5f);
  EXPECT_LT(hit->distance, 5.0f);
}

// The archive is written to `where` and stays there; the return value is a copy of its bytes.
// Callers can therefore alter the bytes without touching the file, or ignore them and load the
// file directly. A path may be used again, because earlier results no longer depend on it.
std::vector<std::uint8_t> Zip(const std::vector<assets::ArchiveEntry>& entries,
                              const std::filesystem::path& where) {
  assets::WriteArchiveFile(where.string(), entries);
  return ReadBytes(where);
}

// Gives the characters alone, with no terminating zero. It serves for any text entry, glTF files
// included.
std::vector<std::uint8_t> ManifestBytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Makes the stored entry `name` declare `size` bytes, in its local and central headers.
std::vector<std::uint8_t> WithDeclaredSize(std::vector<std::uint8_t> zip, const std::string& name,
                                           std::uint32_t size) {
  // Writes the four bytes lowest first, as zip headers store numbers: a size of 10 becomes 0a 00
  // 00 00.
  auto put = [&](std::size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<std::uint8_t>(size >> (8 * i));
  };
  // Scans for header signatures instead of walking the directory. The fixed part of a local header
  // takes 30 bytes and that of a central one 46, and the entry's name follows directly, so
  // comparing the name there picks out the right entry.
  for (std::size_t i = 0; i + 46 < zip.size(); ++i) {
    const bool local = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 3 && zip[i + 3] == 4;
    const bool central = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2;
    const std::size_t nameAt = local ? i + 30 : i + 46;
    if ((local || central) && std::string(zip.begin() + nameAt, zip.begin() + nameAt + name.size()) == name) {
      // The uncompressed size lies 22 bytes into a local header and 24 into a central one. Both
      // are changed so that they agree with each other and only the payload contradicts them. The
      // compressed size is left alone.
      put(local ? i + 22 : i + 24);
    }
  }
  return zip;
}

// A template `levels` objects deep, as manifest text.
std::string NestedTemplate(std::size_t levels) {
  // Opens `levels` - 1 objects, each with a children array, puts one object without children
  // inside, and closes them again. With 3 levels, two objects wrap the innermost one. Each further
  // level adds two levels of JSON, an object and an array.
  std::string text = R"({"format": 1, "templates": [)";
  for (std::size_t i = 1; i < levels; ++i) text += R"({"name": "o", "children": [)";
  text += R"({"name": "o"})";
  for (std::size_t i = 1; i < levels; ++i) text += "]}";
  return text + "]}";
}

// A glTF file whose nodes form one chain `levels` deep.
std::string NodeChain(std::size_t levels) {
  // Each node names the next as its only child and the last is empty: 3 levels give children [1],
  // children [2] and {}. The nodes sit side by side in one array, so the text stays shallow
  // however long the chain is, and it is the node depth that meets a limit.
  std::string text = R"({"asset": {"version": "2.0"}, "scenes": [{"nodes": [0]}], "nodes": [)";
  for (std::size_t i = 1; i < levels; ++i) text += "{\"children\": [" + std::to_string(i) + "]},";
  return text + "{}]}";
}

// A glb file of a JSON chunk and a binary chunk.
std::vector<std::uint8_t> Glb(std::string json, std::vector<std::uint8_t> bin) {
  // Chunks of a glb file must end on a multiple of four bytes. Rounding up turns 5 into (5 + 3) /
  // 4 * 4 = 8. The JSON is filled with spaces, which a parser skips, and the binary part with
  // zeros.
  json.resize((json.size() + 3) / 4 * 4, ' ');
  bin.resize((bin.size() + 3) / 4 * 4, 0);
  std::vector<std::uint8_t> out;
  const auto put = [&](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  put(2);
  // The total counts the 12-byte file header and an 8-byte header for each chunk, and it must use
  // the padded sizes. Two chunks of 8 bytes each give 12 + 8 + 8 + 8 + 8 = 44.
  put(static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  put(static_cast<std::uint32_t>(json.size()));
  out.insert(out.end(), {'J', 'S', 'O', 'N'});
  out.insert(out.end(), json.begin(), json.end());
  put(static_cast<std::uint32_t>(bin.size()));
  // A chunk type takes exactly four bytes, so the three letters are followed by a zero.
  out.insert(out.end(), {'B', 'I', 'N', 0});
  out.insert(out.end(), bin.begin(), bin.end());
  return out;
}

// Packs the glTF text as m.gltf beside a manifest whose single template "T" uses it as its model,
// so a fault in the text shows up as a failure of that template.
std::vector<std::uint8_t> WithModel(const std::string& gltf, const std::filesystem::path& where) {
  return Zip(
      {{"manifest.json", ManifestBytes(R"({"format": 1, "templates": [{"name": "T", "model": "m.gltf"}]})")},
       {"m.gltf", ManifestBytes(gltf)}},
      where);
}

// The limit itself is still allowed. The refusal one level further is checked among the refused
// archives below, so the two tests together pin the boundary for objects and for glTF nodes.
TEST_F(ArchiveTest, NestingUpToTheLimitLoads) {
  const auto dir = Temp().Path();
  for (const auto& bytes :
       {Zip({{"manifest.json", ManifestBytes(NestedTemplate(assets::kMaxObjectDepth))}}, dir / "objects"),
        WithModel(NodeChain(assets::kMaxObjectDepth), dir / "nodes")}) {
    // Both archives go to the same path in turn, which works because a load reads the file as it
    // is at that moment.
    const auto path = AppDataPath() / "model";
    armod::testing::WriteBytes(path, bytes);
    EXPECT_NE(Store().LoadFromFile(path.string()), nullptr) << ::testing::PrintToString(LoggedTexts());
  }
}

TEST_F(ArchiveTest, StoredEntriesLieOnSixteenBytesWhateverComesBeforeThem) {
  // Distinct payloads of odd sizes behind names of odd lengths, after a deflated entry.
  auto payload = [](std::size_t size, unsigned seed) {
    // A fixed seed makes the bytes the same on every run, and different seeds keep the payloads
    // apart, so the search further down finds the right entry.
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
  };
  // The third value of an entry says whether it is stored uncompressed. The manifest is not, so
  // its packed length shifts what comes after it, and the odd name and payload lengths keep the
  // later entries from landing on the alignment by chance.
  const std::vector<assets::ArchiveEntry> entries = {
      {"manifest.json", ManifestBytes(R"({"format": 1, "templates": []})"), false},
      {"a.bin", payload(1001, 1), true},
      {"folder/bb.tables", payload(37, 90), true},
      {"ccc.png", payload(4099, 200), true}};
  const auto zip = Zip(entries, Temp().Path() / "aligned");
  const assets::ArchiveContents contents = assets::ReadArchiveContents(zip);
  for (const assets::ArchiveEntry& entry : entries) {
    EXPECT_EQ(contents.entries.at(entry.name).ToVector(), entry.bytes) << entry.name;
    // A deflated entry does not appear in the file as its plain bytes, so there is nothing to
    // search for and its position is not checked.
    if (!entry.store) continue;
    // Finds the payload by its bytes in the raw file, independently of the reader, so a mistaken
    // offset in the reader could not hide a misplaced entry.
    const auto at = std::search(zip.begin(), zip.end(), entry.bytes.begin(), entry.bytes.end());
    ASSERT_NE(at, zip.end()) << entry.name;
    EXPECT_EQ((at - zip.begin()) % assets::kStoredAlignment, 0) << entry.name;
  }
}

TEST_F(ArchiveTest, BadArchivesAreRefusedWithAClearErrorAndTheFileStaysIntact) {
  // A manifest that loads by itself, used where the fault lies in another entry. The refusal then
  // cannot come from the manifest.
  const auto manifest = ManifestBytes(R"({"format": 1, "templates": [{"name": "T"}]})");
  const std::vector<std::uint8_t> payload(1000, 'x');
  const auto dir = Temp().Path();
  // Keeps the first half. The directory of a zip is at its end, so it is lost and the file cannot
  // be opened as a zip at all.
  auto cut = [](std::vector<std::uint8_t> bytes) {
    bytes.resize(bytes.size() / 2);
    return bytes;
  };
  // Larger than a piece of the checksum check, which the open shares with a worker.
  const std::vector<std::uint8_t> large(300000, 'z');
  // One byte changed inside a payload: the zip still reads, only the checksum tells.
  auto flipped = [&](std::vector<std::uint8_t> bytes, const std::vector<std::uint8_t>& inside,
                     std::size_t at) {
    // This works for stored entries only, as a compressed payload is not found. The bytes would
    // then stay unchanged, the archive would load and the case would fail visibly.
    auto found = std::search(bytes.begin(), bytes.end(), inside.begin(), inside.end());
    // Flips the lowest bit of one byte, counted from the start of the payload: an 'x', 0x78,
    // becomes 0x79. The length stays the same, so sizes and headers still agree.
    if (found != bytes.end()) found[static_cast<std::ptrdiff_t>(at)] ^= 1;
    return bytes;
  };
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    // Each of these parts must occur in the one logged error, in whatever order.
    std::vector<std::string> message;
  };
  // Several numbers are chosen to pass if they are narrowed before being checked. 4294967297 is
  // 2^32 + 1 and would become format 1 in 32 bits; 4294967298 would become layer 2. 1e39 is finite
  // as a double but exceeds the largest float, about 3.4e38. Depths work alike: 101 objects make
  // only 203 levels of JSON, below the text limit of 256, so the object limit answers, while 5,000
  // objects meet the text limit first.
  const std::vector<Case> cases = {
      {"an unknown component",
       ReadBytes(TestArchive("unknown_component")),
       {"template \"Broken\"", "object \"Lamp\"", "unknown component type \"NoSuchThing\""}},
      {"a dangling reference",
       ReadBytes(TestArchive("dangling_reference")),
       {"template \"Dangling\"", "field \"target\"", "\"Nowhere/Else\" names no object"}},
      {"a missing file",
       ReadBytes(TestArchive("missing_file")),
       {"template \"Missing\"", "field \"mesh\"", "absent.glb"}},
      {"no manifest", Zip({{"model.glb", payload}}, dir / "a"), {"no manifest.json"}},
      {"an entry with ..",
       Zip({{"manifest.json", manifest}, {"../evil.txt", payload}}, dir / "b"),
       {"climbs out"}},
      {"an absolute entry",
       Zip({{"manifest.json", manifest}, {"/etc/evil", payload}}, dir / "c"),
       {"absolute name"}},
      {"a backslash", Zip({{"manifest.json", manifest}, {"a\\..\\evil", payload}}, dir / "d"), {"backslash"}},
      {"a truncated archive", cut(ReadBytes(TestArchive("sample"))), {"not a readable zip"}},
      {"a stored entry that nothing reads, changed",
       flipped(Zip({{"manifest.json", manifest}, {"big.bin", payload, true}}, dir / "v"), payload, 500),
       {"entry \"big.bin\" is corrupt: CRC error"}},
      {"a large stored entry, changed in its last piece",
       flipped(Zip({{"manifest.json", manifest}, {"a.bin", payload, true}, {"large.bin", large, true}},
                   dir / "w"),
               large, 299999),
       {"entry \"large.bin\" is corrupt: CRC error"}},
      {"not a zip", ManifestBytes("hello"), {"not a readable zip"}},
      {"an entry larger than declared",
       WithDeclaredSize(Zip({{"manifest.json", manifest}, {"big.bin", payload, true}}, dir / "e"), "big.bin",
                        10),
       {"big.bin"}},
      {"a glTF whose buffer lies outside the archive",
       Zip({{"manifest.json",
             ManifestBytes(R"({"format": 1, "templates": [{"name": "T", "model": "evil.gltf"}]})")},
            {"evil.gltf", ManifestBytes(R"({"asset": {"version": "2.0"},
                "buffers": [{"uri": "../../../etc/passwd", "byteLength": 4}]})")}},
           dir / "h"),
       {"template \"T\"", "\"evil.gltf\" does not load"}},
      {"a manifest that is not JSON",
       Zip({{"manifest.json", ManifestBytes("{oops")}}, dir / "f"),
       {"not valid JSON"}},
      {"a manifest of another format",
       Zip({{"manifest.json", ManifestBytes(R"({"format": 9, "templates": []})")}}, dir / "g"),
       {"\"format\" must be 1 to 2"}},
      {"a manifest nested 5,000 deep",
       Zip({{"manifest.json", ManifestBytes(NestedTemplate(5000))}}, dir / "i"),
       {"manifest.json nests deeper than 256 levels"}},
      {"objects one level too deep",
       Zip({{"manifest.json", ManifestBytes(NestedTemplate(assets::kMaxObjectDepth + 1))}}, dir / "j"),
       {"template \"o\"", "objects nest deeper than 100 levels"}},
      {"glTF nodes in a chain 20,000 deep",
       WithModel(NodeChain(20000), dir / "k"),
       {"\"m.gltf\" does not load", "the nodes nest deeper than 100 levels"}},
      {"glTF nodes one level too deep",
       WithModel(NodeChain(assets::kMaxObjectDepth + 1), dir / "l"),
       {"the nodes nest deeper than 100 levels"}},
      {"a glTF texture of 16384x16384 pixels",
       Zip({{"manifest.json",
             ManifestBytes(R"({"format": 1, "templates": [{"name": "T", "model": "m.gltf"}]})")},
            {"m.gltf", ManifestBytes(R"({"asset": {"version": "2.0"}, "images": [{"uri": "big.png"}],
                "textures": [{"source": 0}]})")},
            {"big.png", armod::testing::PngOfSize(16384, 16384)}},
           dir / "n"),
       {"\"m.gltf\" does not load", "16384x16384 is more than"}},
      {"a format that wraps to 1",
       Zip({{"manifest.json", ManifestBytes(R"({"format": 4294967297, "templates": []})")}}, dir / "o"),
       {"\"format\" must be 1 to 2"}},
      {"a layer that wraps to 2",
       Zip({{"manifest.json",
             ManifestBytes(R"({"format": 1, "templates": [{"name": "T", "layer": 4294967298}]})")}},
           dir / "p"),
       {"\"layer\": expected an integer from 0 to 31, got 4294967298"}},
      {"a position past the float range",
       Zip({{"manifest.json",
             ManifestBytes(R"({"format": 1, "templates": [{"name": "T", "position": [0, 1e39, 0]}]})")}},
           dir / "q"),
       {"\"position\"[1]: expected a finite number, got 1e+39"}},
      {"a component field past the float range",
       Zip({{"manifest.json", ManifestBytes(R"({"format": 1, "templates": [{"name": "T", "components": [
                {"type": "TestSpeaker", "fields": {"volume": -1e39}}]}]})")}},
           dir / "r"),
       {"field \"volume\"", "expected a finite number, got -1e+39"}},
      {"an event binding whose \"dynamic\" is not a boolean",
       Zip({{"manifest.json", ManifestBytes(R"({"format": 1, "templates": [{"name": "T", "components": [
                {"type": "TestSpeaker", "fields": {"clicked": [
                  {"target": ".", "operation": "Play", "dynamic": "yes"}]}}]}]})")}},
           dir / "v"),
       {"template \"T\"", "object \".\"", "component TestSpeaker", "field \"clicked[0]\"",
        "\"dynamic\" is true or false, not a string"}},
      {"glTF vertices at infinity",
       Zip({{"manifest.json",
             ManifestBytes(R"({"format": 1, "templates": [{"name": "T", "model": "m.gltf"}]})")},
            {"m.gltf",
             ManifestBytes(R"({"asset": {"version": "2.0"}, "buffers": [{"uri": "b.bin", "byteLength": 36}],
                "bufferViews": [{"buffer": 0, "byteLength": 36}],
                "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}],
                "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}], "nodes": [{"mesh": 0}]})")},
            {"b.bin",
             [] {
               // Three positions of three 4-byte floats make 36 bytes, the length that the buffer
               // and its view declare, so the size checks pass and only the value is at fault.
               std::vector<std::uint8_t> floats(36, 0);
               floats[6] = 0x80;  // the third float, little-endian 0x7f800000: infinity
               floats[7] = 0x7f;
               return floats;
             }()}},
           dir / "s"),
       {"\"m.gltf\" does not load", "positions hold a number that is not finite"}},
      {"a glTF node translation past the float range",
       WithModel(R"({"asset": {"version": "2.0"}, "nodes": [{"translation": [1e39, 0, 0]}]})", dir / "t"),
       {"node \"Node 0\" translation", "is not a finite float"}},
      {"a glb picture whose buffer view reaches past its buffer",
       Zip({{"manifest.json",
             ManifestBytes(R"({"format": 1, "templates": [{"name": "T", "model": "m.glb"}]})")},
            {"m.glb", Glb(R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 8}],
                "bufferViews": [{"buffer": 0, "byteOffset": 4, "byteLength": 4000}],
                "images": [{"bufferView": 0, "mimeType": "image/png"}], "textures": [{"source": 0}]})",
                          {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'})}},
           dir / "u"),
       {"\"m.glb\" does not load", "image 0: its buffer view reaches past its buffer"}},
      {"glTF extras nested 50,000 deep",
       WithModel(R"({"asset": {"version": "2.0"}, "extras": )" + std::string(50000, '[') +
                     std::string(50000, ']') + "}",
                 dir / "m"),
       {"\"m.gltf\" does not load", "the glTF text nests deeper than 256 levels"}},
  };
  for (const Case& c : cases) {
    // Clears the messages of the case before, since the count below expects exactly one error per
    // case.
    ClearLogged();
    const auto path = AppDataPath() / "model";
    armod::testing::WriteBytes(path, c.bytes);
    EXPECT_EQ(Store().LoadFromFile(path.string()), nullptr) << c.name;
    const auto errors = LoggedTexts(engine::LogLevel::Error);
    // Asserted because the next line reads the first error. One error per load also means that a
    // failure is reported once, and not again by each layer it passes through.
    ASSERT_EQ(errors.size(), 1u) << c.name;
    for (const auto& part : c.message) EXPECT_THAT(errors[0], HasSubstr(part)) << c.name;
    // Compares the file with the bytes written above, so a refused load may neither repair,
    // truncate nor delete it.
    EXPECT_EQ(ReadBytes(path), c.bytes) << c.name << ": the file is left as it was";
  }
  // Checked once after all the cases: an archive kept by even one refused load would still be
  // here.
  EXPECT_TRUE(Store().Archives().empty());
}

TEST_F(ArchiveTest, AMissingFileIsAClearError) {
  EXPECT_EQ(Store().LoadFromFile((AppDataPath() / "nothing").string()), nullptr);
  EXPECT_THAT(LoggedTexts(engine::LogLevel::Error), ::testing::ElementsAre(HasSubstr("no such file")));
}

// Going from text to double and then to float rounds twice, and near the midpoint between two
// floats the result can differ from rounding the text once. The same text goes into a transform
// and a component field, because both must give the expected float.
TEST_F(ArchiveTest, TemplateNumbersAreRoundedOnceFromTheirText) {
  for (const armod::testing::JsonNumberCase& c : armod::testing::kJsonNumberCases) {
    SCOPED_TRACE(c.text);
    const std::string text = c.text;
    const auto path = AppDataPath() / "numbers";
    // Writes the archive straight to the path that is loaded next; the returned bytes are not
    // needed here.
    Zip({{"manifest.json",
          ManifestBytes(R"({"format": 1, "templates": [{"name": "T", "position": [0, )" + text +
                        R"(, 0], "components": [{"type": "TestSpeaker", "fields": {"volume": )" + text +
                        "}}]}]}")}},
        path);
    assets::AssetArchive* archive = Store().LoadFromFile(path.string());
    ASSERT_NE(archive, nullptr) << ::testing::PrintToString(LoggedTexts());
    engine::SceneObject* root = archive->Template("T");
    ASSERT_NE(root, nullptr);
    // Compares bits and not values, so a neighbouring float fails and a negative zero is told
    // apart from a positive one.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(root->GetTransform().LocalPosition().y), c.bits);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(root->GetComponent<TestSpeaker>()->volume), c.bits);
    // Unloads before the next number, so each round starts without the previous round's template
    // "T".
    Store().Unload(*archive);
  }
}

}  // namespace
