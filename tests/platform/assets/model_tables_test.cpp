// Models in the engine's own layout: they load exactly what the glTF loader gives, archives of either kind
// build the same templates, an archive packed before the layout existed still loads, and malformed tables
// are refused with an error.

#include "platform/assets/model_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>

#include "platform/assets/archive_store.h"
#include "platform/assets/archive_writer.h"
#include "platform/assets/gltf_loader.h"
#include "platform/assets/image_codec.h"
#include "platform/assets/material.h"
#include "platform/assets/mesh.h"
#include "platform/assets/model.h"
#include "platform/assets/texture2d.h"
#include "platform/engine/engine.h"
#include "platform/engine/transform.h"
#include "platform/graphics/graphics_registration.h"
#include "platform/graphics/mesh_filter.h"
#include "platform/graphics/mesh_renderer.h"
#include "tests/platform/assets/test_files.h"
#include "tests/platform/assets/test_types.h"
#include "tests/support/engine_fixture.h"

namespace {

using armod::testing::ReadBytes;
using armod::testing::TestData;
using Objects = std::vector<std::unique_ptr<engine::Object>>;

// Fixture for tests that need a running engine, its log and a temporary folder, with helpers to
// load a glTF file directly and to judge the result of loading an archive.
class ModelTablesTest : public armod::testing::EngineTest {
 protected:
  // Models in templates are built by the graphics module's objects.
  ModelTablesTest() { graphics::RegisterGraphicsTypes(Engine().Service<assets::ComponentRegistry>()); }
  // A glTF file of tests/data as its loader gives it; side files are found beside it.
  Objects LoadGltfFile(const std::string& path) {
    // The bytes stay in this local until LoadGltf returns, so the file description can refer to
    // them during the whole load.
    const std::vector<std::uint8_t> bytes = ReadBytes(TestData(path));
    const std::filesystem::path folder = TestData(path).parent_path();
    // The loader is given the bare file name, "BoxTextured.glb" for "archives/BoxTextured.glb",
    // while side files are resolved against the folder captured by the callback.
    const assets::ResourceFile file{
        Engine(), std::filesystem::path(path).filename().string(), bytes,
        [folder](std::string_view name) { return ReadBytes(folder / std::string(name)); }};
    return assets::LoadGltf(file);
  }

  // An archive that should load is there; one that should not is refused with one error line holding
  // `error`.
  void ExpectLoadedOrRefused(const assets::AssetArchive* archive, const char* name, const char* error) {
    // A null `error` means the archive has to load; the log is printed on failure because it holds
    // the reason a load was refused.
    if (error == nullptr) {
      EXPECT_NE(archive, nullptr) << name << ::testing::PrintToString(LoggedTexts());
      return;
    }
    EXPECT_EQ(archive, nullptr) << name;
    const auto errors = LoggedTexts(engine::LogLevel::Error);
    // Exactly one error is allowed, so a test that loads several archives has to call ClearLogged
    // before each, or an earlier refusal would be counted again. The assertion also guards the
    // access to errors[0].
    ASSERT_EQ(errors.size(), 1u) << name;
    EXPECT_THAT(errors[0], ::testing::HasSubstr(error)) << name;
  }
};

// Turns a pointer into a place in the list, so references can be compared between two separately
// built models. A null reference gives the largest size_t, and so a part without a texture matches
// another without one.
std::size_t IndexIn(const Objects& objects, const engine::Object* object) {
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (objects[i].get() == object) return i;
  return std::numeric_limits<std::size_t>::max();
}

// Equal part by part: same kinds, names and contents, and references to the parts at the same places.
void ExpectSameModel(const Objects& want, const Objects& got) {
  ASSERT_EQ(got.size(), want.size());
  // Part 0 is the model itself and is compared last, after the parts its nodes refer to have been
  // matched one by one.
  for (std::size_t i = 1; i < want.size(); ++i) {
    SCOPED_TRACE("part " + std::to_string(i) + " \"" + want[i]->Name() + "\"");
    EXPECT_EQ(got[i]->Name(), want[i]->Name());
    // The kind of the wanted part picks the branch, and the part at the same place in `got` must
    // cast to the same kind before its contents are read.
    if (const auto* mesh = dynamic_cast<const assets::Mesh*>(want[i].get())) {
      const auto* other = dynamic_cast<const assets::Mesh*>(got[i].get());
      ASSERT_NE(other, nullptr);
      EXPECT_EQ(other->vertices, mesh->vertices);
      EXPECT_EQ(other->normals, mesh->normals);
      EXPECT_EQ(other->uv, mesh->uv);
      EXPECT_EQ(other->indices, mesh->indices);
    } else if (const auto* material = dynamic_cast<const assets::Material*>(want[i].get())) {
      const auto* other = dynamic_cast<const assets::Material*>(got[i].get());
      ASSERT_NE(other, nullptr);
      EXPECT_EQ(other->color, material->color);
      // The two models own different texture objects, so the pointers differ even when all is
      // well; equal positions in the two lists mean the same reference.
      EXPECT_EQ(IndexIn(got, other->mainTexture.Get()), IndexIn(want, material->mainTexture.Get()));
    } else {
      const auto* texture = dynamic_cast<const assets::Texture2D*>(want[i].get());
      const auto* other = dynamic_cast<const assets::Texture2D*>(got[i].get());
      // What is neither mesh nor material has to be a texture on both sides; a part of some other
      // kind fails here instead of being passed over.
      ASSERT_TRUE(texture && other);
      EXPECT_EQ(other->Width(), texture->Width());
      EXPECT_EQ(other->Height(), texture->Height());
      EXPECT_EQ(other->Format(), texture->Format());
      EXPECT_TRUE(std::ranges::equal(other->RawPixels(), texture->RawPixels()));
    }
  }
  // Casting to a reference throws std::bad_cast when the first object is not a model, which ends
  // the test with a failure.
  const auto& model = dynamic_cast<const assets::Model&>(*want.front());
  const auto& other = dynamic_cast<const assets::Model&>(*got.front());
  EXPECT_EQ(other.Name(), model.Name());
  // Roots and children are indices into `nodes`, so they can be compared directly, unlike the
  // pointers to meshes and materials below.
  EXPECT_EQ(other.roots, model.roots);
  ASSERT_EQ(other.nodes.size(), model.nodes.size());
  for (std::size_t n = 0; n < model.nodes.size(); ++n) {
    const assets::Model::Node& a = model.nodes[n];
    const assets::Model::Node& b = other.nodes[n];
    SCOPED_TRACE("node \"" + a.name + "\"");
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.position, a.position);
    EXPECT_EQ(b.rotation, a.rotation);
    EXPECT_EQ(b.scale, a.scale);
    EXPECT_EQ(b.children, a.children);
    ASSERT_EQ(b.primitives.size(), a.primitives.size());
    for (std::size_t p = 0; p < a.primitives.size(); ++p) {
      EXPECT_EQ(IndexIn(got, b.primitives[p].mesh.Get()), IndexIn(want, a.primitives[p].mesh.Get()));
      EXPECT_EQ(IndexIn(got, b.primitives[p].material.Get()), IndexIn(want, a.primitives[p].material.Get()));
    }
  }
}

TEST_F(ModelTablesTest, TablesGiveExactlyWhatTheGltfLoaderGives) {
  for (const char* path : {"archives/2CylinderEngine.glb", "archives/BoxTextured.glb",
                           "archives/morph/AnimatedMorphCube.gltf"}) {
    SCOPED_TRACE(path);
    const Objects gltf = LoadGltfFile(path);
    const std::vector<std::uint8_t> tables = assets::WriteModelTables(gltf);
    // Names and texture pixels can have any length in bytes, yet the tables as a whole must come
    // out in groups of four.
    EXPECT_EQ(tables.size() % 4, 0u);
    ExpectSameModel(gltf, assets::ReadModelTables(tables, gltf.front()->Name()));
  }
}

// The objects and components a template builds, with their meshes and materials, as text to compare.
std::string Describe(const engine::SceneObject& object, const std::string& indent = "") {
  const engine::Transform& t = object.GetTransform();
  std::string text = indent + object.Name();
  // std::to_string prints six decimals, so 0.5 becomes "0.500000" and differences below that do
  // not show in the text.
  for (const float v : {t.LocalPosition().x, t.LocalPosition().y, t.LocalPosition().z, t.LocalRotation().w,
                        t.LocalRotation().x, t.LocalScale().x})
    text += " " + std::to_string(v);
  // An object without a filter, or whose filter has no mesh, adds nothing here, so a mesh missing
  // from one of two templates makes their texts differ.
  if (const auto* filter = object.GetComponent<graphics::MeshFilter>(); filter && filter->mesh) {
    text += " mesh " + filter->mesh->Name() + " " + std::to_string(filter->mesh->vertices.size()) + "/" +
            std::to_string(filter->mesh->indices.size());
  }
  if (const auto* renderer = object.GetComponent<graphics::MeshRenderer>(); renderer && renderer->material) {
    text += " material " + renderer->material->Name() + (renderer->material->mainTexture ? " textured" : "");
  }
  text += "\n";
  // Each level is indented by one more space, so the text also differs when the same objects hang
  // under other parents.
  for (const auto& child : object.Children()) text += Describe(*child, indent + " ");
  return text;
}

TEST_F(ModelTablesTest, ArchivesOfEitherLayoutBuildTheSameTemplate) {
  const std::string glb = "BoxTextured.glb";
  const std::vector<std::uint8_t> source = ReadBytes(TestData("archives/" + glb));
  // Both manifests name the model "BoxTextured.glb" and differ in the format number alone. Format
  // 1 finds the glTF file under that name, format 2 finds tables under the name with
  // kModelTablesSuffix added.
  const auto manifest = [&](int format) {
    const std::string text = "{\"format\": " + std::to_string(format) +
                             R"(, "templates": [{"name": "T", "children": [{"name": "M", "model": ")" + glb +
                             R"("}], "components": []}]})";
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  const Objects gltf = LoadGltfFile("archives/" + glb);
  const auto old = Temp().Path() / "old";
  const auto packed = Temp().Path() / "packed";
  assets::WriteArchiveFile(old.string(), {{"manifest.json", manifest(1), false}, {glb, source, true}});
  assets::WriteArchiveFile(packed.string(), {{"manifest.json", manifest(2), false},
                                             {glb + std::string(assets::kModelTablesSuffix),
                                              assets::WriteModelTables(gltf), true}});
  auto& store = Engine().Service<assets::ArchiveStore>();
  assets::AssetArchive* a = store.LoadFromFile(old.string());
  assets::AssetArchive* b = store.LoadFromFile(packed.string());
  ASSERT_TRUE(a && b) << ::testing::PrintToString(LoggedTexts());
  const std::string described = Describe(*a->Template("T"));
  // Without this, two templates that had both lost their texture would still compare equal below.
  EXPECT_THAT(described, ::testing::HasSubstr("textured"));
  EXPECT_EQ(Describe(*b->Template("T")), described);
  // The key is the model's name, '#' and the part's name, without the tables suffix, so code that
  // looks up parts works with either layout.
  EXPECT_NE(b->Resource(glb + "#" + gltf[1]->Name()), nullptr) << "parts are found by the model file's name";
}

// A packed model's meshes read their arrays where they lie in the bytes the open read, so the file may be
// changed or cut afterwards; when those bytes are mostly something else, the meshes take copies instead.
TEST_F(ModelTablesTest, MeshesViewTheArchivesBytesOnlyWhenTheyAreMostOfThem) {
  const std::string glb = "2CylinderEngine.glb";
  const Objects gltf = LoadGltfFile("archives/" + glb);
  const std::string text = R"({"format": 2, "templates": [{"name": "T", "model": ")" + glb + R"("}]})";
  const std::vector<std::uint8_t> tables = assets::WriteModelTables(gltf);
  // Collects the meshes through the filters of the built objects, since the views to be examined
  // belong to the meshes the template really uses.
  const auto meshesOf = [](const engine::SceneObject& root) {
    std::vector<const assets::Mesh*> meshes;
    for (const auto* filter : root.GetComponentsInChildren<graphics::MeshFilter>(true))
      meshes.push_back(filter->mesh.Get());
    return meshes;
  };
  auto& store = Engine().Service<assets::ArchiveStore>();
  struct Case {
    const char* name;
    std::size_t otherBytes;  // a stored file no template names
    bool views;
  };
  // In the second case the other entry is as long as the tables. The mesh arrays are part of the
  // tables, so they come to less than half of the archive and have to be copied.
  for (const Case& c :
       {Case{"meshes alone", 0, true}, Case{"meshes beside a larger file", tables.size(), false}}) {
    // Each case has a file of its own, because the archive of the case before is still loaded in
    // the store.
    const auto path = Temp().Path() / c.name;
    std::vector<assets::ArchiveEntry> entries = {
        {"manifest.json", {text.begin(), text.end()}, false},
        {glb + std::string(assets::kModelTablesSuffix), tables, true}};
    if (c.otherBytes != 0) entries.push_back({"other.bin", std::vector<std::uint8_t>(c.otherBytes, 7), true});
    assets::WriteArchiveFile(path.string(), entries);
    assets::AssetArchive* archive = store.LoadFromFile(path.string());
    ASSERT_NE(archive, nullptr) << c.name << ::testing::PrintToString(LoggedTexts());
    const std::vector<const assets::Mesh*> meshes = meshesOf(*archive->Template("T"));
    ASSERT_FALSE(meshes.empty());
    std::vector<std::vector<engine::Vector3>> before;
    for (const assets::Mesh* mesh : meshes) {
      EXPECT_EQ(mesh->vertices.IsView(), c.views) << c.name;
      EXPECT_EQ(mesh->indices.IsView(), c.views) << c.name;
      // Pushing into a vector of Vector3 vectors copies the elements, so `before` does not depend
      // on the archive's bytes even when the mesh only views them.
      before.push_back(mesh->vertices);
    }
    // Cut short and overwritten under the loaded meshes.
    std::filesystem::resize_file(path, 100);
    armod::testing::WriteBytes(path, std::vector<std::uint8_t>(100, 0xff));
    // Had the meshes looked into the file itself, the cut and the 0xff bytes would show here; they
    // must match in the viewing case as well as in the copying one.
    for (std::size_t i = 0; i < meshes.size(); ++i) EXPECT_EQ(meshes[i]->vertices, before[i]) << c.name;
  }
}

// Packed by ar-pack before models had their own layout (glTF inside, format 1): it builds what the same
// manifest packed now builds.
TEST_F(ModelTablesTest, AnArchiveOfTheOldFormatStillLoads) {
  // The test component types have to be in the registry before either archive is loaded, since
  // templates are built from it.
  armod::testing::RegisterTestTypes(Engine().Service<assets::ComponentRegistry>());
  auto& store = Engine().Service<assets::ArchiveStore>();
  assets::AssetArchive* old = store.LoadFromFile(TestData("archives/sample-format1").string());
  assets::AssetArchive* now = store.LoadFromFile(armod::testing::TestArchive("sample").string());
  ASSERT_TRUE(old && now) << ::testing::PrintToString(LoggedTexts());
  const std::string described = Describe(*old->Template("ImageTarget-sample"));
  // Fixed text ties the result to a known model, a box of 24 vertices and 36 indices, so two
  // templates that are wrong in the same way do not pass.
  EXPECT_THAT(described, ::testing::HasSubstr("mesh Mesh 24/36 material Texture textured"));
  EXPECT_EQ(Describe(*now->Template("ImageTarget-sample")), described);
}

// Tables of one triangle, then changed by `edit` before they are written.
std::vector<std::uint8_t> Triangle(const std::function<void(assets::Model&, assets::Mesh&)>& edit = {}) {
  Objects objects;
  auto model = std::make_unique<assets::Model>();
  auto mesh = std::make_unique<assets::Mesh>();
  mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh->indices = {0, 1, 2};
  model->nodes.resize(1);
  model->nodes[0].name = "n";
  // The node keeps a plain pointer to the mesh. Moving the unique_ptr into `objects` later does
  // not move the mesh, so the pointer stays good. The material is left empty.
  model->nodes[0].primitives.push_back({mesh.get(), {}});
  model->roots = {0};
  // The edit comes before writing, and WriteModelTables has to write bad values as they are:
  // refusing them is left to the reader, which the tests below depend on.
  if (edit) edit(*model, *mesh);
  // The model goes first, because the list's front is taken as the model and the rest as its
  // parts.
  objects.push_back(std::move(model));
  objects.push_back(std::move(mesh));
  return assets::WriteModelTables(objects);
}

struct BadTables {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* error;
};

TEST_F(ModelTablesTest, MalformedTablesAreRefusedWithAnError) {
  const std::vector<std::uint8_t> good = Triangle();
  // Shows that the unchanged triangle loads, so each refusal below comes from the one thing its
  // case changes.
  ASSERT_NO_THROW(assets::ReadModelTables(good, "m.glb"));
  std::vector<std::uint8_t> version = good;
  // The version number starts at byte 8 with its lowest byte first, so this one byte is enough to
  // make it 9.
  version[8] = 9;
  std::vector<std::uint8_t> hugeCount = good;
  // The mesh's vertex count, after the header (16 bytes), its kind and its name "" (8 bytes).
  hugeCount[24] = hugeCount[25] = hugeCount[26] = 0xff;
  std::vector<std::uint8_t> longer = good;
  longer.push_back(0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The triangle has vertices 0 to 2 and one node, number 0. Index 3, child 1 and root -2
  // therefore point at nothing, and removing one of three indices leaves two, which form no
  // triangle.
  const BadTables cases[] = {
      {"not tables", {'g', 'l', 'T', 'F', 0, 0, 0, 0, 0, 0, 0, 0}, "not model tables"},
      {"another version", version, "version 9"},
      {"a forged vertex count", hugeCount, "end inside"},
      {"bytes after the end", longer, "bytes follow"},
      {"an index past the last vertex",
       Triangle([](assets::Model&, assets::Mesh& m) { m.indices.Edit()[2] = 3; }), "past the last vertex"},
      {"indices that make no triangles",
       Triangle([](assets::Model&, assets::Mesh& m) { m.indices.Edit().pop_back(); }), "no triangles"},
      {"a position that is not a number",
       Triangle([&](assets::Model&, assets::Mesh& m) { m.vertices.Edit()[1].y = nan; }), "not finite"},
      {"normals not one a vertex", Triangle([](assets::Model&, assets::Mesh& m) {
         // One normal for three vertices: the array must be empty or as long as the vertices, and
         // the message gives both counts.
         m.normals = {{0, 1, 0}};
       }),
       "1 for 3"},
      {"a rotation of length zero", Triangle([](assets::Model& m, assets::Mesh&) {
         // A quaternion of length zero cannot be normalised, so it stands for no rotation at all.
         m.nodes[0].rotation = {0, 0, 0, 0};
       }),
       "without a direction"},
      {"a child that is no node",
       Triangle([](assets::Model& m, assets::Mesh&) { m.nodes[0].children = {1}; }), "child 1 is no node"},
      {"a root that is no node", Triangle([](assets::Model& m, assets::Mesh&) { m.roots = {-2}; }),
       "root -2 is no node"},
      {"a primitive without its mesh",
       Triangle([](assets::Model& m, assets::Mesh&) { m.nodes[0].primitives[0].mesh = nullptr; }),
       "without a mesh"},
  };
  for (const BadTables& c : cases) {
    try {
      assets::ReadModelTables(c.bytes, "m.glb");
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.error)) << c.name;
    }
    // Viewed where they lie, with the elements' checks left to the caller, who helps on another thread
    // first or not: the same error, from the read or from the checks.
    for (const bool helped : {false, true}) {
      // The shared pointer goes to the reader together with the bytes, so that meshes that view
      // them can keep them alive.
      auto keeper = std::make_shared<const std::vector<std::uint8_t>>(c.bytes);
      assets::ElementChecks checks;
      try {
        const Objects objects = assets::ReadModelTables(*keeper, "m.glb", nullptr, keeper, &checks);
        // Joining at once means the helper is done before Finish starts. An exception that left
        // the thread's function would end the process, so Help has to keep a bad element's error
        // for Finish to throw.
        if (helped) std::thread([&] { checks.Help(); }).join();
        // Errors in the structure are thrown by the read above; those in elements, such as an
        // index of 3 or a NaN, may come only here. Meshes read with deferred checks are not to be
        // used before Finish returns.
        checks.Finish();
        ADD_FAILURE() << c.name << ": loaded with deferred checks";
      } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(c.error)) << c.name << (helped ? ", helped" : "");
      }
    }
  }
  // Cut anywhere, the tables never load and never read past their end.
  for (std::size_t size = 0; size < good.size(); ++size) {
    EXPECT_THAT(
        [&] { assets::ReadModelTables(std::span(good).first(size), "m.glb"); },
        ::testing::ThrowsMessage<std::runtime_error>(::testing::AnyOf(
            ::testing::HasSubstr("the tables end inside"), ::testing::HasSubstr("do not fit in the tables"),
            ::testing::HasSubstr("not model tables"))))
        << size;
  }
}

// The elements of a packed model are checked while its template is built, and an archive with one out of
// range is refused as a whole, naming where the model is used, and the first bad one when there are two.
TEST_F(ModelTablesTest, AnArchiveWhoseTablesHoldAnElementOutOfRangeIsRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Writes one child per model, named M0, M1 and so on in the order given, so an error that names
  // "M0" points to the first model in the list.
  const auto manifest = [](const std::vector<std::string>& models) {
    std::string text = R"({"format": 2, "templates": [{"name": "T", "children": [)";
    for (std::size_t i = 0; i < models.size(); ++i)
      text += std::string(i ? ", " : "") + R"({"name": "M)" + std::to_string(i) + R"(", "model": ")" +
              models[i] + "\"}";
    text += "]}]}";
    return std::vector<std::uint8_t>(text.begin(), text.end());
  };
  const std::vector<std::uint8_t> good = Triangle();
  const std::vector<std::uint8_t> pastTheEnd =
      Triangle([](assets::Model&, assets::Mesh& m) { m.indices.Edit()[1] = 7; });
  const std::vector<std::uint8_t> notANumber =
      Triangle([&](assets::Model&, assets::Mesh& m) { m.vertices.Edit()[2].x = nan; });
  struct Case {
    const char* name;
    std::vector<assets::ArchiveEntry> entries;
    const char* error;  // none: it loads
  };
  // In the last case the manifest lists b.glb before a.glb while the archive stores them the other
  // way round. The error must name b.glb: the template's order decides, not the order of the
  // entries or of finishing the checks.
  const Case cases[] = {
      {"sound tables",
       {{"manifest.json", manifest({"a.glb"}), false}, {"a.glb.tables", good, true}},
       nullptr},
      {"an index past the last vertex",
       {{"manifest.json", manifest({"a.glb"}), false}, {"a.glb.tables", pastTheEnd, true}},
       "template \"T\", object \"M0\": model: \"a.glb.tables\" does not load: mesh \"\": an index is past "
       "the "
       "last vertex"},
      {"the first of two bad models",
       {{"manifest.json", manifest({"b.glb", "a.glb"}), false},
        {"a.glb.tables", pastTheEnd, true},
        {"b.glb.tables", notANumber, true}},
       "object \"M0\": model: \"b.glb.tables\" does not load: mesh \"\": positions hold a number that is not "
       "finite"},
  };
  auto& store = Engine().Service<assets::ArchiveStore>();
  for (const Case& c : cases) {
    // ExpectLoadedOrRefused wants exactly one error in the log, so what the case before left there
    // is removed.
    ClearLogged();
    const auto path = Temp().Path() / "tables";
    assets::WriteArchiveFile(path.string(), c.entries);
    // Read before loading, to show below that neither a successful nor a refused load changes the
    // file.
    const std::vector<std::uint8_t> written = ReadBytes(path);
    assets::AssetArchive* archive = store.LoadFromFile(path.string());
    ExpectLoadedOrRefused(archive, c.name, c.error);
    EXPECT_EQ(ReadBytes(path), written) << c.name << ": the file is left as it was";
    // The next case writes a different archive to the same path, so nothing of this one may stay
    // loaded.
    store.UnloadAll();
  }
}

// An archive large enough that a worker helps with its checks gives what it would without one.
TEST_F(ModelTablesTest, ALargeArchiveIsCheckedAsASmallOneIs) {
  const std::string text = R"({"format": 2, "templates": [{"name": "T", "model": "m.glb"}]})";
  const std::vector<std::uint8_t> manifest(text.begin(), text.end());
  // Nine MiB of one letter that no template names: it makes the archive large without changing
  // what the template builds, but its checksum still has to be verified.
  const std::vector<std::uint8_t> large(std::size_t{9} << 20, 'x');
  const std::vector<std::uint8_t> broken =
      Triangle([](assets::Model&, assets::Mesh& m) { m.indices.Edit()[0] = 9; });
  struct Case {
    const char* name;
    std::vector<std::uint8_t> tables;
    // Zero stands for no change, so the first byte of the entry cannot be chosen.
    std::size_t flip;   // a byte of the large entry changed after it was packed, or none
    const char* error;  // none: it loads
  };
  const Case cases[] = {
      {"sound", Triangle(), 0, nullptr},
      {"a changed byte", Triangle(), std::size_t{5} << 20, "entry \"big.bin\" is corrupt: CRC error"},
      {"an index past the last vertex", broken, 0,
       "\"m.glb.tables\" does not load: mesh \"\": an index is past"},
  };
  auto& store = Engine().Service<assets::ArchiveStore>();
  for (const Case& c : cases) {
    ClearLogged();
    const auto path = Temp().Path() / "large";
    assets::WriteArchiveFile(
        path.string(),
        {{"manifest.json", manifest, false}, {"m.glb.tables", c.tables, true}, {"big.bin", large, true}});
    if (c.flip != 0) {
      std::vector<std::uint8_t> bytes = ReadBytes(path);
      // The entry's data lies in the archive as it is, so the first run of 64 'x' marks its start;
      // the offset of 5 MiB then falls well inside its 9 MiB.
      auto at = std::search(bytes.begin(), bytes.end(), large.begin(), large.begin() + 64);
      ASSERT_NE(at, bytes.end());
      // One bit turns 'x' into 'y' while the CRC recorded in the archive stays that of the
      // original bytes.
      at[static_cast<std::ptrdiff_t>(c.flip)] ^= 1;
      armod::testing::WriteBytes(path, bytes);
    }
    assets::AssetArchive* archive = store.LoadFromFile(path.string());
    ExpectLoadedOrRefused(archive, c.name, c.error);
    store.UnloadAll();
  }
}

TEST_F(ModelTablesTest, TexturesInTablesAreChargedToThePixelBudget) {
  const Objects gltf = LoadGltfFile("archives/BoxTextured.glb");
  const std::vector<std::uint8_t> tables = assets::WriteModelTables(gltf);
  // Sixteen pixels are too few for the box's texture. Texture pixels in tables need no picture
  // decoding, yet they must be charged just as decoded pictures are.
  assets::PixelBudget budget(16);
  try {
    assets::ReadModelTables(tables, "BoxTextured.glb", &budget);
    ADD_FAILURE() << "loaded past the budget";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("texture"));
  }
}

// Prepared on another thread and built on this one, an archive loads what a load on this thread gives, and
// fails with the same words: tables that do not read are refused only when a template names them, and a
// changed entry is found by its checksum whatever the templates name.
TEST_F(ModelTablesTest, AnArchivePreparedOnAnotherThreadLoadsAndFailsAsALoadDoes) {
  // The loaded objects live until this statement ends, which is long enough because the tables are
  // bytes of their own.
  const std::vector<std::uint8_t> textured =
      assets::WriteModelTables(LoadGltfFile("archives/BoxTextured.glb"));
  const std::vector<std::uint8_t> broken =
      Triangle([](assets::Model&, assets::Mesh& m) { m.indices.Edit()[2] = 3; });
  const std::string text = R"({"format": 2, "templates": [{"name": "T", "model": "m.glb"}]})";
  const std::vector<std::uint8_t> manifest(text.begin(), text.end());
  const std::vector<std::uint8_t> payload(1000, 'x');
  struct Case {
    const char* name;
    std::vector<assets::ArchiveEntry> entries;
    const char* error;  // none when it loads
  };
  const Case cases[] = {
      {"a textured model", {{"manifest.json", manifest, false}, {"m.glb.tables", textured, true}}, nullptr},
      {"broken tables that no template names",
       {{"manifest.json", manifest, false}, {"m.glb.tables", textured, true}, {"n.glb.tables", broken, true}},
       nullptr},
      {"broken tables that the template names",
       {{"manifest.json", manifest, false}, {"m.glb.tables", broken, true}},
       "\"m.glb.tables\" does not load"},
      {"a manifest that is not JSON", {{"manifest.json", {'{', 'x'}, false}}, "not valid JSON"},
      {"a changed entry that nothing reads",
       {{"manifest.json", manifest, false}, {"m.glb.tables", textured, true}, {"other.bin", payload, true}},
       "entry \"other.bin\" is corrupt: CRC error"},
  };
  auto& store = Engine().Service<assets::ArchiveStore>();
  for (const Case& c : cases) {
    const auto path = Temp().Path() / "archive";
    assets::WriteArchiveFile(path.string(), c.entries);
    std::vector<std::uint8_t> bytes = ReadBytes(path);
    if (c.entries.back().name == "other.bin") {
      // Searching for the whole run of 1000 letters finds the entry's data itself; the byte
      // changed below lies in its middle.
      auto at = std::search(bytes.begin(), bytes.end(), payload.begin(), payload.end());
      ASSERT_NE(at, bytes.end());
      at[500] ^= 1;
    }
    // Reads the archive anew for each way of loading, so neither gets contents the other has used.
    // Checksums are put off, which means a changed entry has to be reported by the load.
    const auto contents = [&] {
      return assets::ReadArchiveContents(std::span(bytes), assets::Checksums::Later);
    };
    // What each way gives: the template described, or the error.
    const auto outcome = [&](const std::function<assets::AssetArchive&()>& load) {
      try {
        const assets::AssetArchive& archive = load();
        const engine::SceneObject* root = archive.Template("T");
        return root ? Describe(*root) : std::string("no template");
      } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
      }
    };
    const std::string direct =
        outcome([&]() -> assets::AssetArchive& { return store.Load(contents(), "a"); });
    assets::PreparedArchive prepared;
    // The join comes before `prepared` is read, so the two threads do not touch it at once. A
    // failure must be kept in the prepared archive until Load throws it, as an exception leaving
    // the thread would end the process.
    std::thread([&] { prepared = assets::ArchiveStore::Prepare(contents(), Engine().Workers()); }).join();
    const std::string split =
        outcome([&]() -> assets::AssetArchive& { return store.Load(std::move(prepared), "a"); });
    // Equal text means the same objects or word for word the same error, whichever thread did the
    // preparing.
    EXPECT_EQ(split, direct) << c.name;
    if (c.error) {
      EXPECT_THAT(split, ::testing::StartsWith("error: ")) << c.name;
      EXPECT_THAT(split, ::testing::HasSubstr(c.error)) << c.name;
    } else {
      // Rules out that both ways agree on "no template" or on an error where the archive should
      // load.
      EXPECT_THAT(split, ::testing::HasSubstr("mesh ")) << c.name;
    }
  }
}

}  // namespace
