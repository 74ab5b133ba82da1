// glTF files that break the glTF 2.0 schema where the loader reads them are refused before they are
// read, with the field's JSON pointer and what it should be.

#include "platform/assets/gltf_validation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/assets/gltf_loader.h"
#include "platform/engine/engine.h"

namespace {

using ::testing::HasSubstr;

// Wraps a JSON array of nodes in the smallest valid glTF text. The asset version has to be there,
// or the file would be refused for its absence before the nodes matter.
std::string Nodes(const std::string& nodes) {
  return R"({"asset": {"version": "2.0"}, "nodes": )" + nodes + "}";
}

// Each case holds one fault, and the expected text is the field's JSON pointer, a colon and the
// reason. Array positions count from zero, so /nodes/1/children/0 is the first child of the second
// node. The root's pointer is empty, which is why the first message starts with the colon.
TEST(GltfValidationTest, MalformedModelsAreRefusedNamingTheFieldAndWhatItShouldBe) {
  // Left open inside the accessors array: each case that uses it adds one accessor and the closing
  // "]}".
  const std::string accessor = R"({"asset": {"version": "2.0"}, "accessors": [)";
  const struct {
    const char* name;
    std::string gltf;
    // Matched as a part of the exception's text, so a case can leave out what it does not want to
    // fix. The cycle of two nodes gives no pointer, as either node could be named.
    const char* message;
  } cases[] = {
      {"not an object", "[1, 2]", ": expected an object, found an array"},
      {"no asset", R"({"nodes": []})", "/asset: missing"},
      {"glTF 1.0", R"({"asset": {"version": "1.0"}})",
       "/asset/version: glTF 1.0 is not supported: convert to glTF 2.0"},
      {"a version that is a number", R"({"asset": {"version": 2}})",
       "/asset/version: expected a string, found an integer"},
      {"nodes as an object", R"({"asset": {"version": "2.0"}, "nodes": {}})",
       "/nodes: expected an array, found an object"},
      {"a mesh index as text", Nodes(R"([{"mesh": "0"}])"),
       "/nodes/0/mesh: expected an integer, found a string"},
      {"a mesh index past the meshes", Nodes(R"([{"mesh": 5}])"),
       "/nodes/0/mesh: 5 is not an index of meshes (it has 0)"},
      {"children as a number", Nodes(R"([{"children": 1}])"),
       "/nodes/0/children: expected an array of integers, found an integer"},
      {"a translation of two", Nodes(R"([{"translation": [1, 2]}])"),
       "/nodes/0/translation: expected 3 numbers, found 2"},
      {"a rotation holding text", Nodes(R"([{"rotation": [0, "a", 0, 1]}])"),
       "/nodes/0/rotation/1: expected a number, found a string"},
      {"a node its own child", Nodes(R"([{"children": [0]}])"),
       "/nodes/0: the node is among its own descendants"},
      {"two nodes in a cycle", Nodes(R"([{"children": [1]}, {"children": [0]}])"),
       "the node is among its own descendants (the nodes form a cycle)"},
      {"a node with two parents", Nodes(R"([{"children": [2]}, {"children": [2]}, {}])"),
       "/nodes/1/children/0: node 2 is already a child of node 0; a node has at most one parent"},
      {"a scene listing a child",
       R"({"asset": {"version": "2.0"}, "nodes": [{"children": [1]}, {}],)"
       R"( "scenes": [{"nodes": [0, 1]}]})",
       "/scenes/0/nodes/1: node 1 is a child of node 0; a scene lists root nodes only"},
      {"an accessor without its component type", accessor + R"({"count": 1, "type": "VEC3"}]})",
       "/accessors/0/componentType: missing: it is required"},
      {"an unknown component type", accessor + R"({"componentType": 5124, "count": 1, "type": "VEC3"}]})",
       "/accessors/0/componentType: 5124 is none of 5120, 5121, 5122, 5123, 5125 and 5126"},
      {"an unknown accessor type", accessor + R"({"componentType": 5126, "count": 1, "type": "VEC5"}]})",
       "/accessors/0/type: \"VEC5\" is none of SCALAR"},
      {"a count of zero", accessor + R"({"componentType": 5126, "count": 0, "type": "VEC3"}]})",
       "/accessors/0/count: 0 is below 1"},
      {"a buffer length as text", R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": "4"}]})",
       "/buffers/0/byteLength: expected an integer, found a string"},
      {"a view of a missing buffer",
       R"({"asset": {"version": "2.0"}, "bufferViews": [{"buffer": 0, "byteLength": 4}]})",
       "/bufferViews/0/buffer: 0 is not an index of buffers (it has 0)"},
      {"a mesh without primitives", R"({"asset": {"version": "2.0"}, "meshes": [{}]})",
       "/meshes/0/primitives: missing: it is required"},
      {"an attribute as text",
       R"({"asset": {"version": "2.0"}, "meshes": [{"primitives": [{"attributes": {"POSITION": "0"}}]}]})",
       "/meshes/0/primitives/0/attributes/POSITION: expected an integer, found a string"},
      {"a colour of three",
       R"({"asset": {"version": "2.0"}, "materials": [{"pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1]}}]})",
       "/materials/0/pbrMetallicRoughness/baseColorFactor: expected 4 numbers, found 3"},
  };
  // One engine serves all the cases; it is declared before the loop because each file description
  // refers to it.
  engine::Engine engine;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes(c.gltf.begin(), c.gltf.end());
    const assets::ResourceFile file{engine, "m.gltf", bytes, {}, nullptr};
    // Only a runtime_error counts as the expected refusal. An exception of another type leaves the
    // loop and fails the test.
    try {
      assets::LoadGltf(file);
      // Reached only when the load returns without throwing. It records the failure and lets the
      // loop go on, so one accepted file does not hide the results of the later cases.
      ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.message));
    }
  }
}

TEST(GltfValidationTest, WhatTheLoaderDropsIsNamed) {
  // A model with a single empty node loses nothing, so the list is empty and a caller has nothing
  // to report.
  EXPECT_TRUE(assets::GltfDroppedParts(Nodes("[{}]")).empty());
  // Two animations, one skin and one mesh with a morph target. The text goes directly to the
  // function that lists the dropped parts and is not loaded, so the entries can be empty objects:
  // they only need to be counted.
  const std::string gltf = R"({"asset": {"version": "2.0"}, "animations": [{}, {}], "skins": [{}],)"
                           R"( "meshes": [{"primitives": [{"attributes": {}, "targets": [{}]}]}]})";
  // The order is fixed and each kind gives one line with its count, in the singular for one and
  // the plural for two. For morph targets the count is of the meshes that have them, not of the
  // targets.
  EXPECT_THAT(assets::GltfDroppedParts(gltf),
              ::testing::ElementsAre("2 animations: the module plays no glTF animation",
                                     "1 skin: meshes are drawn unskinned",
                                     "the morph targets of 1 mesh: meshes are drawn in their base shape"));
}

}  // namespace
