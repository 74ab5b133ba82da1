/*
 * Finds the JSON text in the bytes of a .gltf or .glb file, checks its structure, and reports the
 * animations, skins and morph targets that are dropped. Validation parses the text into a tree and
 * runs one Checker over it: first the top-level arrays are measured, then the fields of their
 * elements are tested against those sizes, and last the node hierarchy is walked, relying on what
 * the earlier steps proved. The first problem in the tree throws std::runtime_error, its message
 * starting with the JSON pointer of the bad value. The report of dropped parts parses the text
 * again and needs no validation first, since it skips whatever has the wrong shape.
 */
#include "platform/assets/gltf_validation.h"

#include <cstring>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/engine/json_record.h"

namespace assets {

namespace {

using Json = nlohmann::json;

// Words the found type for error messages. nlohmann keeps signed and unsigned integers as separate
// types, and both end in the default case. A value written 3.0 is stored as a float, so where an
// integer is needed the message reads "expected an integer, found a number".
std::string TypeOf(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::number_float:
      return "a number";
    default:
      return "an integer";
  }
}

// Every failed check of the Checker ends here. Because it never returns, callers go on to use a
// value right after testing it, with no else branch. A message looks like
// "/meshes/0/primitives/1/mode: 9 is none of the modes 0 to 6".
[[noreturn]] void Fail(const std::string& pointer, const std::string& problem) {
  throw std::runtime_error(pointer + ": " + problem);
}

[[noreturn]] void Expected(const std::string& pointer, const std::string& what, const Json& found) {
  Fail(pointer, "expected " + what + ", found " + TypeOf(found));
}

// The sizes of the top-level arrays, for index checks.
struct Counts {
  // Zero also stands for an absent array, and then every index into it is rejected.
  std::size_t accessors = 0, bufferViews = 0, buffers = 0, images = 0, materials = 0, meshes = 0, nodes = 0,
              samplers = 0, scenes = 0, textures = 0, skins = 0, cameras = 0;
};

// Keeps only a reference to the tree, so the tree must outlive it. The static helpers test one
// field each, and the Check methods combine them for one kind of element.
class Checker {
 public:
  explicit Checker(const Json& root) : root_(root) {}

  void Run() {
    // The lookups by key that follow all need an object at the root.
    if (!root_.is_object()) Expected("", "an object", root_);
    CheckAsset();
    // All sizes are taken before the first index check, because references point forwards as well
    // as back: a buffer view names a buffer, a node names a mesh. These calls also prove that each
    // element is an object, which the checks below rely on when they look up fields.
    counts_.accessors = Array("accessors");
    counts_.bufferViews = Array("bufferViews");
    counts_.buffers = Array("buffers");
    counts_.images = Array("images");
    counts_.materials = Array("materials");
    counts_.meshes = Array("meshes");
    counts_.nodes = Array("nodes");
    counts_.samplers = Array("samplers");
    counts_.scenes = Array("scenes");
    counts_.textures = Array("textures");
    counts_.skins = Array("skins");
    counts_.cameras = Array("cameras");
    // No index checked here refers to an animation, so the size is not kept; the call still checks
    // that the array and its elements have the right shape.
    Array("animations");
    Index(root_, "", "scene", counts_.scenes, "scenes");
    Each("buffers", [&](const Json& b, const std::string& at) {
      Integer(b, at, "byteLength", 1, true);
      String(b, at, "uri");
    });
    Each("bufferViews", [&](const Json& v, const std::string& at) {
      Index(v, at, "buffer", counts_.buffers, "buffers", true);
      Integer(v, at, "byteOffset", 0);
      Integer(v, at, "byteLength", 1, true);
      Integer(v, at, "byteStride", 4);
      Integer(v, at, "target", 0);
    });
    Each("accessors", [&](const Json& a, const std::string& at) { CheckAccessor(a, at); });
    Each("images", [&](const Json& i, const std::string& at) {
      String(i, at, "uri");
      String(i, at, "mimeType");
      Index(i, at, "bufferView", counts_.bufferViews, "bufferViews");
    });
    Each("textures", [&](const Json& t, const std::string& at) {
      Index(t, at, "source", counts_.images, "images");
      Index(t, at, "sampler", counts_.samplers, "samplers");
    });
    Each("materials", [&](const Json& m, const std::string& at) { CheckMaterial(m, at); });
    Each("meshes", [&](const Json& m, const std::string& at) { CheckMesh(m, at); });
    Each("nodes", [&](const Json& n, const std::string& at) { CheckNode(n, at); });
    Each("scenes", [&](const Json& s, const std::string& at) {
      String(s, at, "name");
      Indices(s, at, "nodes", counts_.nodes, "nodes");
    });
    // Must come last: it reads child and root indices without testing them, which holds only after
    // the node and scene checks above have passed.
    CheckHierarchy();
  }

 private:
  void CheckAsset() {
    const auto asset = root_.find("asset");
    if (asset == root_.end()) Fail("/asset", "missing: a glTF file needs its asset object with its version");
    if (!asset->is_object()) Expected("/asset", "an object", *asset);
    const auto version = asset->find("version");
    if (version == asset->end()) Fail("/asset/version", "missing: glTF 2.0 files say \"version\": \"2.0\"");
    if (!version->is_string()) Expected("/asset/version", "a string", *version);
    const std::string text = version->get<std::string>();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // "2.0", "2.1" and a bare "2" pass, while "1.0" and "20" are refused.
    if (text.rfind("2.", 0) != 0 && text != "2") {
      Fail("/asset/version", "glTF " + text + " is not supported: convert to glTF 2.0");
    }
  }
  // The size of a top-level array, or 0 when it is absent; each element must be an object.
  std::size_t Array(const char* name) {
    const auto it = root_.find(name);
    // An absent array is allowed and counts as empty; only one that is present with the wrong type
    // is an error.
    if (it == root_.end()) return 0;
    const std::string at = std::string("/") + name;
    if (!it->is_array()) Expected(at, "an array", *it);
    for (std::size_t i = 0; i < it->size(); ++i) {
      if (!(*it)[i].is_object()) Expected(at + "/" + std::to_string(i), "an object", (*it)[i]);
    }
    return it->size();
  }
  // Calls the check with each element and its JSON pointer, such as "/nodes/4". It tests no types
  // itself, so the array must have gone through Array first.
  template <class F>
  void Each(const char* name, F&& check) {
    const auto it = root_.find(name);
    if (it == root_.end()) return;
    for (std::size_t i = 0; i < it->size(); ++i)
      check((*it)[i], std::string("/") + name + "/" + std::to_string(i));
  }
  // Returns a pointer into the tree, or null only when an optional field is absent; callers that
  // pass required as true can therefore dereference the result untested. A field written as JSON
  // null counts as present and goes on to fail the caller's type check.
  static const Json* Field(const Json& object, const std::string& at, const char* key, bool required) {
    const auto it = object.find(key);
    if (it == object.end()) {
      if (required) Fail(at + "/" + key, "missing: it is required");
      return nullptr;
    }
    return &*it;
  }
  // An absent optional field passes. The minimum is inclusive: with min 1, a byteLength of 0 gives
  // "0 is below 1".
  static void Integer(const Json& object, const std::string& at, const char* key, std::int64_t min,
                      bool required = false) {
    const Json* value = Field(object, at, key, required);
    if (!value) return;
    if (!value->is_number_integer()) Expected(at + "/" + key, "an integer", *value);
    if (value->get<std::int64_t>() < min)
      Fail(at + "/" + key, std::to_string(value->get<std::int64_t>()) + " is below " + std::to_string(min));
  }
  static void String(const Json& object, const std::string& at, const char* key, bool required = false) {
    const Json* value = Field(object, at, key, required);
    if (value && !value->is_string()) Expected(at + "/" + key, "a string", *value);
  }
  static void Boolean(const Json& object, const std::string& at, const char* key) {
    const Json* value = Field(object, at, key, false);
    if (value && !value->is_boolean()) Expected(at + "/" + key, "a boolean", *value);
  }
  // A count of 0 accepts an array of any length, as used for an accessor's min and max. Integers
  // and fractions both count as numbers.
  static void Numbers(const Json& object, const std::string& at, const char* key, std::size_t count) {
    const Json* value = Field(object, at, key, false);
    if (!value) return;
    const std::string pointer = at + "/" + key;
    if (!value->is_array()) Expected(pointer, "an array of numbers", *value);
    if (count != 0 && value->size() != count)
      Fail(pointer, "expected " + std::to_string(count) + " numbers, found " + std::to_string(value->size()));
    for (std::size_t i = 0; i < value->size(); ++i) {
      if (!(*value)[i].is_number()) Expected(pointer + "/" + std::to_string(i), "a number", (*value)[i]);
    }
  }
  // The valid range is 0 to count - 1. With three nodes, 2 passes and 3 fails with "3 is not an
  // index of nodes (it has 3)". With a count of 0 nothing passes.
  static void IndexValue(const Json& value, const std::string& pointer, std::size_t count, const char* of) {
    if (!value.is_number_integer()) Expected(pointer, "an integer", value);
    const std::int64_t index = value.get<std::int64_t>();
    if (index < 0 || static_cast<std::size_t>(index) >= count) {
      Fail(pointer,
           std::to_string(index) + " is not an index of " + of + " (it has " + std::to_string(count) + ")");
    }
  }
  // An absent field passes unless it is required, so a node without a mesh or a texture without a
  // source is accepted.
  static void Index(const Json& object, const std::string& at, const char* key, std::size_t count,
                    const char* of, bool required = false) {
    if (const Json* value = Field(object, at, key, required)) IndexValue(*value, at + "/" + key, count, of);
  }
  static void Indices(const Json& object, const std::string& at, const char* key, std::size_t count,
                      const char* of) {
    const Json* value = Field(object, at, key, false);
    if (!value) return;
    const std::string pointer = at + "/" + key;
    if (!value->is_array()) Expected(pointer, "an array of integers", *value);
    // The pointer gets the position within the list, so the message names the exact entry, such as
    // "/nodes/4/children/1".
    for (std::size_t i = 0; i < value->size(); ++i)
      IndexValue((*value)[i], pointer + "/" + std::to_string(i), count, of);
  }
  // Tests the type only; the contents are left to the caller, and those of an accessor's "sparse"
  // are not looked at.
  static void Object(const Json& object, const std::string& at, const char* key) {
    const Json* value = Field(object, at, key, false);
    if (value && !value->is_object()) Expected(at + "/" + key, "an object", *value);
  }

  void CheckAccessor(const Json& a, const std::string& at) {
    Index(a, at, "bufferView", counts_.bufferViews, "bufferViews");
    Integer(a, at, "byteOffset", 0);
    // The lookup is required, so it throws rather than return null, and the next line can
    // dereference the result at once. The same goes for "type" below.
    const Json* type = Field(a, at, "componentType", true);
    if (!type->is_number_integer()) Expected(at + "/componentType", "an integer", *type);
    const std::int64_t component = type->get<std::int64_t>();
    if (component != 5120 && component != 5121 && component != 5122 && component != 5123 &&
        component != 5125 && component != 5126) {
      Fail(at + "/componentType",
           std::to_string(component) + " is none of 5120, 5121, 5122, 5123, 5125 and 5126");
    }
    Integer(a, at, "count", 1, true);
    const Json* shape = Field(a, at, "type", true);
    if (!shape->is_string()) Expected(at + "/type", "a string", *shape);
    const std::string s = shape->get<std::string>();
    if (s != "SCALAR" && s != "VEC2" && s != "VEC3" && s != "VEC4" && s != "MAT2" && s != "MAT3" &&
        s != "MAT4")
      Fail(at + "/type", "\"" + s + "\" is none of SCALAR, VEC2, VEC3, VEC4, MAT2, MAT3 and MAT4");
    Boolean(a, at, "normalized");
    Numbers(a, at, "min", 0);
    Numbers(a, at, "max", 0);
    Object(a, at, "sparse");
  }
  void CheckMaterial(const Json& m, const std::string& at) {
    String(m, at, "name");
    String(m, at, "alphaMode");
    Boolean(m, at, "doubleSided");
    Numbers(m, at, "emissiveFactor", 3);
    Object(m, at, "pbrMetallicRoughness");
    // The Object call just above has already thrown if this value is not an object, so its fields
    // can be looked up here. The same order is kept for baseColorTexture, whose index is required
    // once the texture is present.
    if (const auto pbr = m.find("pbrMetallicRoughness"); pbr != m.end()) {
      const std::string inner = at + "/pbrMetallicRoughness";
      Numbers(*pbr, inner, "baseColorFactor", 4);
      Object(*pbr, inner, "baseColorTexture");
      if (const auto texture = pbr->find("baseColorTexture"); texture != pbr->end())
        Index(*texture, inner + "/baseColorTexture", "index", counts_.textures, "textures", true);
    }
  }
  void CheckMesh(const Json& m, const std::string& at) {
    String(m, at, "name");
    const Json* primitives = Field(m, at, "primitives", true);
    const std::string pointer = at + "/primitives";
    if (!primitives->is_array()) Expected(pointer, "an array", *primitives);
    // An empty list is refused as well as a missing one.
    if (primitives->empty()) Fail(pointer, "a mesh needs at least one primitive");
    for (std::size_t i = 0; i < primitives->size(); ++i) {
      const Json& p = (*primitives)[i];
      const std::string pat = pointer + "/" + std::to_string(i);
      if (!p.is_object()) Expected(pat, "an object", p);
      const Json* attributes = Field(p, pat, "attributes", true);
      if (!attributes->is_object()) Expected(pat + "/attributes", "an object", *attributes);
      // Attribute names are not restricted; each value, whatever its name, must be an index of an
      // accessor.
      for (const auto& [name, index] : attributes->items())
        IndexValue(index, pat + "/attributes/" + name, counts_.accessors, "accessors");
      Index(p, pat, "indices", counts_.accessors, "accessors");
      Index(p, pat, "material", counts_.materials, "materials");
      Integer(p, pat, "mode", 0);
      // Integer has already proved the type and the lower bound, so get is valid here and only the
      // upper bound is left to test. An absent mode passes.
      if (const auto mode = p.find("mode"); mode != p.end() && mode->get<std::int64_t>() > 6)
        Fail(pat + "/mode", std::to_string(mode->get<std::int64_t>()) + " is none of the modes 0 to 6");
      if (const auto targets = p.find("targets"); targets != p.end() && !targets->is_array())
        Expected(pat + "/targets", "an array", *targets);
    }
  }
  // Each field is optional, but the arrays have fixed lengths when present: 16 numbers for matrix,
  // 4 for rotation, 3 for translation and scale.
  void CheckNode(const Json& n, const std::string& at) {
    String(n, at, "name");
    Index(n, at, "mesh", counts_.meshes, "meshes");
    Index(n, at, "skin", counts_.skins, "skins");
    Index(n, at, "camera", counts_.cameras, "cameras");
    Indices(n, at, "children", counts_.nodes, "nodes");
    Numbers(n, at, "matrix", 16);
    Numbers(n, at, "translation", 3);
    Numbers(n, at, "rotation", 4);
    Numbers(n, at, "scale", 3);
  }
  // The nodes form a forest: each node has at most one parent and is none of its own ancestors, so
  // each is built once.
  void CheckHierarchy() {
    const auto nodes = root_.find("nodes");
    if (nodes == root_.end()) return;
    // Maps each node to its parent's index, with -1 for none; signed so that the marker fits.
    std::vector<std::int64_t> parent(nodes->size(), -1);
    for (std::size_t i = 0; i < nodes->size(); ++i) {
      const auto children = (*nodes)[i].find("children");
      if (children == (*nodes)[i].end()) continue;
      for (std::size_t c = 0; c < children->size(); ++c) {
        const auto child = (*children)[c].get<std::size_t>();
        const std::string pointer = "/nodes/" + std::to_string(i) + "/children/" + std::to_string(c);
        // This also catches a child repeated within one list: if node 0 has children [2, 2], the
        // second entry fails with "node 2 is already a child of node 0".
        if (parent[child] >= 0) {
          Fail(pointer, "node " + std::to_string(child) + " is already a child of node " +
                            std::to_string(parent[child]) + "; a node has at most one parent");
        }
        parent[child] = static_cast<std::int64_t>(i);
      }
    }
    const auto scenes = root_.find("scenes");
    for (std::size_t s = 0; scenes != root_.end() && s < scenes->size(); ++s) {
      const auto roots = (*scenes)[s].find("nodes");
      if (roots == (*scenes)[s].end()) continue;
      // Started afresh for each scene, so two scenes may share a root node, but one scene may not
      // list it twice.
      std::vector<bool> listed(parent.size(), false);
      for (std::size_t k = 0; k < roots->size(); ++k) {
        const auto node = (*roots)[k].get<std::size_t>();
        const std::string pointer = "/scenes/" + std::to_string(s) + "/nodes/" + std::to_string(k);
        if (parent[node] >= 0) {
          Fail(pointer, "node " + std::to_string(node) + " is a child of node " +
                            std::to_string(parent[node]) + "; a scene lists root nodes only");
        }
        if (listed[node]) Fail(pointer, "node " + std::to_string(node) + " is listed twice");
        listed[node] = true;
      }
    }
    // Scenes need not list every node, so cycles are searched for from each node. If nodes 0 and 1
    // are each other's child, parent is {1, 0}: the walk from 0 visits 1, then returns to 0 and
    // fails.
    for (std::size_t i = 0; i < parent.size(); ++i) {
      // With one parent each, a walk up that runs longer than the node count has met a cycle.
      std::int64_t at = parent[i];
      for (std::size_t steps = 0; at >= 0; ++steps) {
        // The first test catches a node that is on the cycle, including one that is its own child.
        // The step limit ends the walk for a node that merely hangs below a cycle and would never
        // meet itself.
        if (static_cast<std::size_t>(at) == i || steps > parent.size())
          Fail("/nodes/" + std::to_string(i),
               "the node is among its own descendants (the nodes form a cycle)");
        at = parent[static_cast<std::size_t>(at)];
      }
    }
  }

  const Json& root_;
  Counts counts_;
};

// Turns parser errors into std::runtime_error, so callers of the functions below have one
// exception type to handle for bad text.
Json ParseGltf(std::string_view json) {
  // Nesting is measured on the raw text, before any tree is built from it.
  if (engine::JsonNestsDeeperThan(json)) {
    throw std::runtime_error("the glTF text nests deeper than " + std::to_string(engine::kMaxJsonDepth) +
                             " levels");
  }
  try {
    return Json::parse(json.begin(), json.end());
  } catch (const Json::exception& e) {
    throw std::runtime_error(std::string("the glTF text is not JSON: ") + e.what());
  }
}

}  // namespace

// The result is a view into the given bytes, which must stay alive while it is used. Bytes that do
// not start with "glTF" are returned whole as JSON text; a binary file that is cut short gives an
// empty view, which the parser then rejects as not JSON.
std::string_view GltfJsonText(std::span<const std::uint8_t> bytes) {
  const auto* text = reinterpret_cast<const char*>(bytes.data());
  const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
  if (!binary) return {text, bytes.size()};
  constexpr std::size_t kHeader = 20;  // magic, version, length, then the chunk's length and type
  if (bytes.size() < kHeader) return {};
  std::uint32_t length = 0;
  // The chunk length sits after the three 4-byte header fields. It is copied out because the
  // buffer need not be aligned for a 32-bit read.
  std::memcpy(&length, bytes.data() + 12, 4);
  // The size was found to be at least kHeader above, so the subtraction cannot wrap. In a file of
  // 100 bytes the chunk may be at most 80 long.
  if (length > bytes.size() - kHeader) return {};
  return {text + kHeader, length};
}

void ValidateGltf(std::string_view json) {
  const Json root = ParseGltf(json);
  Checker(root).Run();
}

// Gives one sentence for each kind of content found, and an empty list when there is none. Text
// that does not parse still throws.
std::vector<std::string> GltfDroppedParts(std::string_view json) {
  const Json root = ParseGltf(json);
  std::vector<std::string> dropped;
  // Looking up a key in a root that is not an object finds nothing, so such a root counts as 0
  // rather than failing.
  const auto count = [&](const char* name) {
    const auto it = root.find(name);
    return it != root.end() && it->is_array() ? it->size() : 0;
  };
  if (const std::size_t n = count("animations"); n > 0)
    dropped.push_back(std::to_string(n) + " animation" + (n == 1 ? "" : "s") +
                      ": the module plays no glTF animation");
  if (const std::size_t n = count("skins"); n > 0)
    dropped.push_back(std::to_string(n) + " skin" + (n == 1 ? "" : "s") + ": meshes are drawn unskinned");
  std::size_t morphed = 0;
  if (const auto meshes = root.find("meshes"); meshes != root.end() && meshes->is_array()) {
    for (const Json& mesh : *meshes) {
      const auto primitives = mesh.is_object() ? mesh.find("primitives") : mesh.end();
      if (!mesh.is_object() || primitives == mesh.end() || !primitives->is_array()) continue;
      bool any = false;
      // A mesh counts once however many of its primitives have targets, and the presence of the
      // key is enough, even with an empty array.
      for (const Json& p : *primitives) any = any || (p.is_object() && p.contains("targets"));
      morphed += any;
    }
  }
  if (morphed > 0) {
    dropped.push_back("the morph targets of " + std::to_string(morphed) + " mesh" +
                      (morphed == 1 ? "" : "es") + ": meshes are drawn in their base shape");
  }
  return dropped;
}

}  // namespace assets
