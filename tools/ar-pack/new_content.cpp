/*
 * Turns a model and a picture into content in the app data folder: an archive with a generated
 * template, the picture beside it and an entry in the configuration. New first reads and measures
 * its inputs and prepares the new configuration text in memory, then copies the model into a
 * temporary folder and has Build pack it from there. ReadModel supplies the bounds from which New
 * derives the scale and Manifest the placement and the collider. The picture and the configuration
 * are written only after Build has succeeded, the configuration last.
 */
#include "tools/ar-pack/new_content.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "content/json_deserialize.h"
#include "platform/assets/archive_contents.h"
#include "platform/assets/component_registry.h"
#include "platform/assets/gltf_loader.h"
#include "platform/assets/image_codec.h"
#include "platform/assets/mesh.h"
#include "platform/assets/model.h"
#include "platform/assets/texture2d.h"
#include "platform/engine/engine.h"
#include "platform/engine/file_service.h"
#include "tools/ar-pack/ar_pack.h"
#include "tools/cli/command_line.h"

namespace arpack {

namespace {

namespace fs = std::filesystem;

// The share of the picture's width the model's largest horizontal side takes.
constexpr float kModelShareOfPicture = 0.8f;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::vector<std::uint8_t> ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read \"" + path.string() + "\"");
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes next to `path` and renames over it, so a reader never sees half a file.
void WriteWhole(const fs::path& path, const std::string& bytes) {
  // The side file shares the folder of `path`, so the rename stays within one file system.
  const fs::path aside = path.string() + ".new";
  {
    std::ofstream out(aside, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.flush();
    // Tested after the flush, because a full disk may show only when the buffered bytes are
    // written out.
    if (!out) {
      std::error_code ignored;
      fs::remove(aside, ignored);
      throw std::runtime_error("cannot write \"" + path.string() + "\"");
    }
  }
  // The block above has closed the stream by now, so the content is complete, and Windows would
  // not rename a file that is still open.
  fs::rename(aside, path);
}

// A side file a .gltf names: a plain relative path below the model's folder, never outside it.
bool IsPlainSidePath(const std::string& uri) {
  // The colon rules out schemes and drive letters. The percent sign is refused because escapes are
  // not decoded here: the URI is used as a file name as it stands.
  if (uri.empty() || uri.front() == '/' || uri.find('\\') != std::string::npos ||
      uri.find(':') != std::string::npos || uri.find('%') != std::string::npos) {
    return false;
  }
  // Whole path parts are compared, so "textures/wood.png" and "a..b.png" pass while "../wood.png"
  // and "./wood.png" do not.
  for (const auto& part : fs::path(uri)) {
    if (part == ".." || part == ".") return false;
  }
  return true;
}

// Called for .gltf models only; a .glb is not JSON as a whole and would be refused here. Returns
// the URIs in the order the file names them, and throws for one that is not a plain path instead
// of leaving it out.
std::vector<std::string> SideFiles(const std::vector<std::uint8_t>& gltfBytes, const std::string& modelName) {
  // With exceptions turned off, a syntax error gives a discarded value, which the next test
  // reports together with JSON that is not an object.
  nlohmann::ordered_json gltf =
      nlohmann::ordered_json::parse(gltfBytes.begin(), gltfBytes.end(), nullptr, false);
  if (gltf.is_discarded() || !gltf.is_object())
    throw std::runtime_error("the model \"" + modelName + "\" is not JSON: is it a glTF 2.0 file?");
  std::vector<std::string> files;
  for (const char* kind : {"buffers", "images"}) {
    if (!gltf.contains(kind) || !gltf[kind].is_array()) continue;
    for (const auto& item : gltf[kind]) {
      if (!item.is_object() || !item.contains("uri") || !item["uri"].is_string()) continue;
      const std::string uri = item["uri"].get<std::string>();
      if (uri.rfind("data:", 0) == 0) continue;
      if (!IsPlainSidePath(uri)) {
        throw std::runtime_error("the model names the side file \"" + uri +
                                 "\", which is not a plain path beside it: keep its buffers and images in "
                                 "its folder, or export it as .glb");
      }
      // Repeats must go: New copies each of these files with copy_file, which fails when the
      // destination already exists.
      if (std::find(files.begin(), files.end(), uri) == files.end()) files.push_back(uri);
    }
  }
  return files;
}

// What New needs to know of a model. The bounds enclose the whole node hierarchy in the model's
// own units and mean something only while `empty` is false.
struct ModelFacts {
  assets::Bounds bounds;
  bool empty = true;
  long long triangles = 0;
  int textures = 0;
};

// The first point sets both corners. Growing from a default box instead would pull that box's
// values into the bounds of a model that lies away from them.
void Grow(ModelFacts& facts, const engine::Vector3& point) {
  if (facts.empty) {
    facts.bounds.min = facts.bounds.max = point;
    facts.empty = false;
    return;
  }
  facts.bounds.min = glm::min(facts.bounds.min, point);
  facts.bounds.max = glm::max(facts.bounds.max, point);
}

// Adds a node and those below it to `facts`, passing the accumulated transform down. An index
// outside the nodes is ignored, and the depth limit ends the recursion if children lead back to
// their parent.
void Visit(const assets::Model& model, int index, const engine::Matrix4& parent, ModelFacts& facts,
           int depth) {
  if (index < 0 || index >= static_cast<int>(model.nodes.size()) || depth > 1000) return;
  const assets::Model::Node& node = model.nodes[static_cast<std::size_t>(index)];
  // The parent stands on the left, so a point goes through the node's own transform first and then
  // through its ancestors'.
  const engine::Matrix4 world = parent * engine::TrsMatrix(node.position, node.rotation, node.scale);
  for (const auto& primitive : node.primitives) {
    const assets::Mesh* mesh = primitive.mesh.Get();
    // Meshes without triangles show nothing and must not widen the bounds. If nothing else is
    // found, `empty` stays true and ReadModel refuses the model.
    if (!mesh || mesh->TriangleCount() == 0) continue;
    facts.triangles += mesh->TriangleCount();
    const assets::Bounds b = mesh->GetBounds();
    // Each bit of `corner` chooses min or max on one axis: 5 is binary 101, so max x, min y, max
    // z. All eight are needed because a rotation can make any of them the outermost. The result
    // encloses the mesh but may be larger than its exact bounds.
    for (int corner = 0; corner < 8; ++corner) {
      const engine::Vector3 local{corner & 1 ? b.max.x : b.min.x, corner & 2 ? b.max.y : b.min.y,
                                  corner & 4 ? b.max.z : b.min.z};
      // The fourth component of 1 makes the matrix's translation count.
      Grow(facts, engine::Vector3(world * engine::Vector4(local, 1.0f)));
    }
  }
  for (int child : node.children) Visit(model, child, world, facts, depth + 1);
}

// Loads the model with the engine's loader and measures it. Throws when it does not load, holds no
// model or has no triangles. The facts are returned by value, since the loaded objects are freed
// on return.
ModelFacts ReadModel(const fs::path& modelPath, const std::vector<std::uint8_t>& bytes) {
  engine::Engine engine;
  const fs::path folder = modelPath.parent_path();
  // Gives the loader a side file from the model's folder, or an empty vector for a path that is
  // not plain or a file that is not there. The same path rule as in SideFiles keeps reads within
  // that folder.
  const auto sibling = [&folder](std::string_view name) {
    const std::string uri(name);
    if (!IsPlainSidePath(uri)) return std::vector<std::uint8_t>();
    std::error_code error;
    if (!fs::is_regular_file(folder / uri, error)) return std::vector<std::uint8_t>();
    return ReadWhole(folder / uri);
  };
  assets::PixelBudget pixels(assets::kMaxArchivePixels);
  const assets::ResourceFile file{engine, modelPath.filename().string(), bytes, sibling, &pixels};
  const std::vector<std::unique_ptr<engine::Object>> objects = assets::LoadGltf(file);
  ModelFacts facts;
  for (const auto& object : objects) {
    if (dynamic_cast<const assets::Texture2D*>(object.get())) ++facts.textures;
  }
  // The model is expected as the first of the loaded objects; the others are looked at only to
  // count the textures.
  const auto* model = objects.empty() ? nullptr : dynamic_cast<const assets::Model*>(objects.front().get());
  if (!model) throw std::runtime_error("the model file holds no model");
  for (int root : model->roots) Visit(*model, root, engine::Matrix4(1.0f), facts, 0);
  if (facts.empty) throw std::runtime_error("the model has no triangles to show");
  return facts;
}

nlohmann::ordered_json Vec(const engine::Vector3& v) {
  return nlohmann::ordered_json::array({v.x, v.y, v.z});
}

// The template the model viewer needs: the target, and under it the model with a collider to tap and the
// picture colouring that paints the camera's view of the picture onto it.
nlohmann::ordered_json Manifest(const std::string& name, const std::string& modelFile,
                                const std::vector<std::string>& sideFiles, const ModelFacts& facts,
                                float scale) {
  const engine::Vector3 center = facts.bounds.Center();
  engine::Vector3 size = facts.bounds.Size();
  // A flat model would get a collider without thickness. Each side is raised to at least 1% of the
  // longest one: 2 x 0 x 2 becomes 2 x 0.02 x 2.
  const float floor = 0.01f * std::max({size.x, size.y, size.z});
  size = glm::max(size, engine::Vector3(floor));
  // Centred on the picture, its lowest point on it.
  const engine::Vector3 position{-center.x * scale, -facts.bounds.min.y * scale, -center.z * scale};
  // Position and collider use different units. The position is applied after the scale, so the
  // bounds were multiplied by it: with x from 1 to 3, a lowest y of -0.5 and a scale of 0.4, it is
  // -0.8 in x and 0.2 in y. The collider belongs to the scaled object itself, so its center and
  // size stay in the model's units.
  nlohmann::ordered_json model = {
      {"name", name},
      {"model", modelFile},
      {"position", Vec(position)},
      {"scale", Vec(engine::Vector3(scale))},
      {"components",
       nlohmann::ordered_json::array(
           {{{"type", "PictureColoring"}},
            {{"type", "BoxCollider"}, {"fields", {{"center", Vec(center)}, {"size", Vec(size)}}}}})},
  };
  // Only side files are listed; Build picks up the model from its "model" field.
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (const std::string& side : sideFiles) files.push_back(side);
  // Written as format 1; Build raises it to 2 once it has converted the model.
  return {{"format", 1},
          {"files", files},
          {"templates", nlohmann::ordered_json::array(
                            {{{"name", JsonDeserialize::kTargetPrefix + name},
                              {"components", nlohmann::ordered_json::array({{{"type", "ModelImageTarget"}}})},
                              {"children", nlohmann::ordered_json::array({model})}}})}};
}

// The configuration with NAME's entry added or replaced, every other entry kept as it was.
std::string ConfigWith(const fs::path& configPath, const std::string& name, bool locked) {
  // Only returns the new text and writes nothing, so New can refuse a broken configuration before
  // it changes the folder. A missing file counts as an empty object; the ordered type keeps the
  // existing keys in their order.
  nlohmann::ordered_json config = nlohmann::ordered_json::object();
  std::error_code error;
  if (fs::exists(configPath, error)) {
    const std::vector<std::uint8_t> bytes = ReadWhole(configPath);
    config = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (config.is_discarded() || !config.is_object() ||
        (config.contains("models") && !config["models"].is_array())) {
      throw std::runtime_error("\"" + configPath.string() +
                               "\" is not a content configuration ({\"models\":[...]}): mend or remove it");
    }
  }
  // Indexing creates a null value when "models" is absent, and the next line makes it an array. A
  // "models" of another type has been refused above, so existing data is not overwritten here.
  nlohmann::ordered_json& models = config["models"];
  if (!models.is_array()) models = nlohmann::ordered_json::array();
  const nlohmann::ordered_json entry = {{"modelName", name}, {"isLock", locked}, {"md5", ""}};
  bool replaced = false;
  // A matching entry is replaced as a whole, so keys it had beyond these three are gone. The loop
  // does not stop at the first match, which brings repeated entries of the name to the same value.
  for (auto& model : models) {
    if (model.is_object() && model.contains("modelName") && model["modelName"] == name) {
      model = entry;
      replaced = true;
    }
  }
  if (!replaced) models.push_back(entry);
  return config.dump();
}

// Small lengths get a third decimal so that millimetres show: 0.072 prints as "0.072 m", 0.25 as
// "0.25 m".
std::string Metres(float metres) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(metres < 0.1f ? 3 : 2) << metres << " m";
  return text.str();
}

}  // namespace

int New(const NewContent& content, std::ostream& out, std::ostream& err) {
  // A bad command line or input file exits 2; content the module would refuse, or work that failed, 1.
  const auto refuse = [&err](const std::string& message) {
    err << "ar-pack new: " << message << "\n";
    return armod::cli::kExitBadInput;
  };
  const auto fail = [&err](const std::string& message) {
    err << "ar-pack new: " << message << "\n";
    return armod::cli::kExitFailed;
  };
  // Checked before the name is used, because it becomes a folder, a file name, part of the
  // template's name and the key in the configuration.
  if (!JsonDeserialize::IsSafeModelName(content.name)) {
    return refuse("\"" + content.name +
                  "\" is not a plain name: use letters, digits, '-' and '_' (it names a folder and a file)");
  }
  // Written as a negated comparison so that NaN is refused too; infinity is caught by the second
  // test.
  if (!(content.printedWidth > 0) || !std::isfinite(content.printedWidth))
    return refuse("--width must be a positive number of metres");
  const fs::path modelPath(content.modelPath);
  const fs::path picturePath(content.picturePath);
  const std::string modelExtension = Lower(modelPath.extension().string());
  const std::string pictureExtension = Lower(picturePath.extension().string());
  if (modelExtension != ".glb" && modelExtension != ".gltf")
    return refuse("the model \"" + content.modelPath +
                  "\" is not a .glb or .gltf file: export it as glTF 2.0");
  if (pictureExtension != ".png" && pictureExtension != ".jpg" && pictureExtension != ".jpeg")
    return refuse("the picture \"" + content.picturePath + "\" is not a .png or .jpg file");
  std::error_code error;
  // With an error code the test gives false instead of throwing, so a path that cannot be examined
  // is reported like a missing file.
  if (!fs::is_regular_file(modelPath, error))
    return refuse("there is no model file \"" + content.modelPath + "\"");
  if (!fs::is_regular_file(picturePath, error))
    return refuse("there is no picture file \"" + content.picturePath + "\"");
  if (content.appDataFolder.empty()) return refuse("-o APP_DATA_FOLDER is required");

  const fs::path contentRoot = fs::path(content.appDataFolder) / "ar_files";
  const fs::path modelFolder = contentRoot / "models" / content.name;
  const fs::path configPath = contentRoot / "mivoArConfig.json";
  // Declared outside the try so that the handler can remove the folder; it stays empty until the
  // name is chosen.
  fs::path work;
  try {
    // The picture: it must decode, and its rating tells how well it will be found.
    const std::vector<std::uint8_t> pictureBytes = ReadWhole(picturePath);
    assets::Image picture;
    vision::PictureRating rating;
    // A try of its own, because a picture that does not decode is a bad input file, while the
    // outer handler would report failed work.
    try {
      picture = assets::DecodeImage(pictureBytes);
      rating = RateBytes(pictureBytes);
    } catch (const std::exception& e) {
      return refuse("the picture \"" + content.picturePath + "\" does not decode: " + e.what());
    }

    const std::vector<std::uint8_t> modelBytes = ReadWhole(modelPath);
    const std::vector<std::string> sideFiles =
        modelExtension == ".gltf" ? SideFiles(modelBytes, content.modelPath) : std::vector<std::string>();
    // Checked before loading so that a missing side file is named with its folder and ends as bad
    // input, not as a model that does not load.
    for (const std::string& side : sideFiles) {
      if (!fs::is_regular_file(modelPath.parent_path() / side, error)) {
        return refuse("the model needs \"" + side + "\", which is not beside it in \"" +
                      modelPath.parent_path().string() + "\": put it there");
      }
    }
    ModelFacts facts;
    try {
      facts = ReadModel(modelPath, modelBytes);
    } catch (const std::exception& e) {
      return fail("the model \"" + content.modelPath + "\" does not load: " + e.what());
    }
    const engine::Vector3 size = facts.bounds.Size();
    // The longer of the two horizontal sides sets the scale, so the model fits the picture's width
    // either way: a size of 2 x 1 x 4 gives 0.8 / 4 = 0.2. Zero must be refused, as it is the
    // divisor; the negated test refuses NaN as well.
    const float horizontal = std::max(size.x, size.z);
    if (!(horizontal > 0) || !std::isfinite(horizontal))
      return fail("the model has no width or depth to stand on the picture (it is a line or a point)");
    // The picture is one unit wide in its target's space.
    const float scale = kModelShareOfPicture / horizontal;
    std::string configText;
    try {
      configText = ConfigWith(configPath, content.name, content.locked);
    } catch (const std::exception& e) {
      return refuse(e.what());
    }

    // Everything is made aside; the app data folder changes only once the archive has been built and checked.
    std::random_device random;
    // Two random numbers in the name keep runs at the same time out of each other's folder.
    work = fs::temp_directory_path() / ("ar-pack-new-" + std::to_string(random()) + std::to_string(random()));
    fs::create_directories(work);
    const std::string modelFile = modelPath.filename().string();
    fs::copy_file(modelPath, work / modelFile);
    // Side files keep their relative paths, subfolders included, because the copied .gltf still
    // names them that way.
    for (const std::string& side : sideFiles) {
      fs::create_directories((work / side).parent_path());
      fs::copy_file(modelPath.parent_path() / side, work / side);
    }
    WriteWhole(work / "manifest.json", Manifest(content.name, modelFile, sideFiles, facts, scale).dump(2));
    // Has to be asked before the folder is created. After a failed build only a folder made by
    // this run is removed; one that existed keeps its content, including the earlier archive,
    // which Build leaves alone on failure.
    const bool madeFolder = !fs::exists(modelFolder, error);
    fs::create_directories(modelFolder);
    std::ostringstream buildOut;
    std::ostringstream buildErr;
    // The archive takes the plain name, without an extension. Build's messages are held back in
    // strings: its error text is passed on in both cases, its success line is dropped in favour of
    // the summary below.
    if (Build((work / "manifest.json").string(), (modelFolder / content.name).string(), buildOut, buildErr) !=
        0) {
      fs::remove_all(work, error);
      if (madeFolder) fs::remove_all(modelFolder, error);
      err << buildErr.str();
      return fail("the archive could not be built; nothing was changed in \"" + content.appDataFolder + "\"");
    }
    // Warnings of the build (a dropped animation) are the user's to know.
    err << buildErr.str();
    // A ".jpeg" picture is stored as ".jpg", so the folder holds one of just two extensions, the
    // ones the clean-up below looks for.
    const std::string pictureName = content.name + (pictureExtension == ".png" ? ".png" : ".jpg");
    // The module takes the first picture of the folder: another one left there would be shown instead.
    for (const auto& entry : fs::directory_iterator(modelFolder)) {
      // Extensions are compared in lower case, so "OLD.PNG" goes as well. A file that already has
      // the new picture's name is left for WriteWhole to replace.
      const std::string other = Lower(entry.path().extension().string());
      if ((other == ".png" || other == ".jpg") && entry.path().filename() != pictureName)
        fs::remove(entry.path());
    }
    WriteWhole(modelFolder / pictureName, std::string(pictureBytes.begin(), pictureBytes.end()));
    fs::create_directories(contentRoot);
    // Written last, so the configuration does not name the model before its archive and picture
    // are in place.
    WriteWhole(configPath, configText);
    fs::remove_all(work, error);

    // The picture's width is one unit, so sizes in units times the printed width give metres. The
    // longest horizontal side always takes 0.8 units: on a print 0.09 m wide that is 0.072 m. With
    // the 2 x 1 x 4 model the height is 1 * 0.2 * 0.09 = 0.018 m.
    const float widthInPrint = horizontal * scale * content.printedWidth;
    const float heightInPrint = size.y * scale * content.printedWidth;
    out << "ar-pack new: " << content.name << (content.locked ? " (locked)" : "") << "\n"
        << "  model      " << modelFile << ": " << facts.triangles << " triangles, " << facts.textures
        << (facts.textures == 1 ? " texture" : " textures") << ", bounds " << size.x << " x " << size.y
        << " x " << size.z << " (its own units)\n"
        << "  placed     scale " << scale << ", centred on the picture, its lowest point on it; "
        << Metres(widthInPrint) << " wide and " << Metres(heightInPrint) << " tall on a picture printed "
        << Metres(content.printedWidth) << " wide\n"
        << "  picture    " << pictureName << ": " << picture.width << " x " << picture.height << ", rated "
        << rating.score << " of 100" << (rating.reasons.empty() ? "" : " (" + Reasons(rating) + ")") << "\n"
        << "  written    " << (modelFolder / content.name).string() << ", "
        << (modelFolder / pictureName).string() << ", " << configPath.string() << "\n"
        << "  try it     ar-player --app-data " << content.appDataFolder << "\n";
    // Uses the same limit as Build. Build does not give this warning here, since the generated
    // manifest does not list the picture among its files.
    if (rating.score < kLowPictureRating) {
      err << "ar-pack new: warning: the picture rates " << rating.score
          << " of 100 and may be hard to recognise: " << Reasons(rating) << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    // The test skips the removal when the failure came before the temporary folder had a name.
    if (!work.empty()) fs::remove_all(work, error);
    return fail(e.what());
  }
}

}  // namespace arpack
