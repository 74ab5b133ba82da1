/*
 * Packs a manifest and the files it names into an archive, loads archives back to check them,
 * lists their templates and rates pictures for recognition. Build gathers entries in memory,
 * converts the glTF ones, writes them to a side file and renames that over the archive once
 * CheckArchive has loaded it; Check runs the same CheckArchive on an existing archive. Problems
 * travel as exceptions up to the command, which prints them: an InputError ends as kExitBadInput,
 * another exception as kExitFailed. Rate instead handles each picture's failure inside its loop,
 * so that one unreadable picture does not stop the rest.
 */
#include "tools/ar-pack/ar_pack.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/imgproc.hpp>
#include <ostream>
#include <set>
#include <span>

#include "app/component_types.h"
#include "content/json_deserialize.h"
#include "content/model_target_check.h"
#include "platform/assets/archive_contents.h"
#include "platform/assets/archive_store.h"
#include "platform/assets/archive_writer.h"
#include "platform/assets/component_registry.h"
#include "platform/assets/gltf_loader.h"
#include "platform/assets/gltf_validation.h"
#include "platform/assets/image_codec.h"
#include "platform/assets/model_tables.h"
#include "platform/engine/engine.h"
#include "platform/engine/file_service.h"
#include "platform/engine/json_record.h"
#include "platform/vision/picture_rating.h"
#include "tools/cli/command_line.h"
#include "tools/cli/progress_line.h"

namespace arpack {

// A raw string, so the JSON quotes and backslashes stand as the reader should see them. A closing
// bracket followed directly by a double quote would end it early, so the text must not contain
// that pair.
const char* const kManifestHelp = R"(MANIFEST (manifest.json, UTF-8 JSON):
  {
    "format": 1,
    "files": ["engine.glb", "door.wav", "pictures/logo.png"],
    "templates": [ OBJECT, ... ]
  }
  "files" lists the files packed beside the manifest, by paths relative to the manifest's folder that
  become their names in the archive ("/" separators; no "..", "\", absolute names or empty parts).
  Files named by "model" are packed without being listed. glTF models (.glb, .gltf) are packed in the
  engine's own layout, which loads without parsing, and the packed manifest then says "format": 2.

OBJECT (a template is an object; its name is the template's name):
  {
    "name": "ImageTarget-lamp",               required; no "/" in child names
    "active": true, "layer": 0, "tag": "Untagged",
    "position": [x, y, z], "scale": [x, y, z],  local to the parent
    "rotation": [x, y, z, w]  or  "euler": [x, y, z]  (degrees)
    "model": "engine.glb",                    the glTF file's node hierarchy as children
    "components": [ {"type": "BoxCollider", "fields": {"size": [1, 2, 1]}}, ... ],
    "children": [ OBJECT, ... ]
  }

FIELDS are read by the component type's registered reader, by name:
  numbers, true/false, strings; vectors and quaternions as arrays [x, y, z(, w)]; colours [r, g, b(, a)];
  a reference to an object or component of the same template as a path of names below the template's
  root ("" the root, "Model/Door");
  a resource as an archive file name ("door.wav"), a part of one ("engine.glb#Material 0") or a built-in
  resource ("builtin:Materials/Lumo");
  an event as [{"target": PATH, "component": TYPE, "operation": NAME, "argument": VALUE}, ...].
  Built-in types: MeshFilter(mesh) MeshRenderer(enabled, material) BoxCollider(enabled, center, size)
  SphereCollider(enabled, center, radius) MeshCollider(enabled, mesh: the object's own mesh when left out)
  Rigidbody(enabled, mass, useGravity, isKinematic, velocity). The media module's types (AudioSource,
  ParticleSystem, Animator, VideoPlayer) and ".wav" clips are known when ar-pack is built with it, and so are
  the AR package's (ImageTarget, PictureColoring, ...) and the model viewer's (ModelImageTarget,
  modelParticleController, ModelAudioController) when it is built with the module.
  See platform/assets/ARCHIVE_FORMAT.md for the whole format.
)";

namespace {

// An input file that cannot be read, or a manifest that is not one: a bad input file (status 2), unlike
// content that the module's checks refuse (status 1).
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Gives an entry's `store` flag from its extension alone. PNG and JPEG data is compressed already,
// so deflating it again gains next to nothing. The comparison is in lower case: "LOGO.PNG" gives
// true, "door.wav" and "car.gltf" give false.
bool Stored(const std::string& name) {
  std::string ext = engine::FileService::GetExtension(name);
  // The parameter is unsigned because std::tolower is undefined for the negative values a plain
  // char can hold, as in a UTF-8 name.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".glb" || ext == ".bin" || ext == ".png" || ext == ".jpg" || ext == ".jpeg";
}

// A manifest as JSON; `what` names it in errors. Walking what the parser made recurses, so deep nesting is
// refused first.
nlohmann::json ParseManifest(std::span<const std::uint8_t> bytes, const std::string& what) {
  // This must come before the parse, and it is what lets CollectModels and CollectTargetPictures
  // recurse through the result without a depth limit of their own.
  if (engine::JsonNestsDeeperThan({reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
    throw InputError(what + " nests deeper than " + std::to_string(engine::kMaxJsonDepth) + " levels");
  }
  // The library's exception becomes an InputError so that the commands exit with the bad-input
  // status. That holds for a manifest read out of an archive by List as well as for one read from
  // disk.
  try {
    return nlohmann::json::parse(bytes.begin(), bytes.end());
  } catch (const nlohmann::json::exception& e) {
    throw InputError(what + " is not valid JSON: " + e.what());
  }
}

// Reads a whole file into memory. A missing one throws InputError, which separates a mistyped path
// from content that a check refuses.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  engine::FileService files;
  if (!files.FileExists(path)) throw InputError("\"" + path + "\": no such file");
  return files.ReadAllBytes(path);
}

// Walks a template and its children and adds each "model" name to `files`. The set drops repeats,
// so a model used by three templates, or also listed in "files", is read and packed once. Values
// of another type are passed over here without an error.
void CollectModels(const nlohmann::json& object, std::set<std::string>& files) {
  if (!object.is_object()) return;
  if (object.contains("model") && object["model"].is_string())
    files.insert(object["model"].get<std::string>());
  if (object.contains("children") && object["children"].is_array()) {
    for (const auto& child : object["children"]) CollectModels(child, files);
  }
}

// The files that image targets of the templates use as their pictures ("path" of an *ImageTarget).
void CollectTargetPictures(const nlohmann::json& object, std::set<std::string>& pictures) {
  // The names found here only mark pictures for rating; they are not added to the files to pack.
  // Build rates a picture when its name is also among the packed files.
  if (!object.is_object()) return;
  if (object.contains("components") && object["components"].is_array()) {
    for (const auto& c : object["components"]) {
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) continue;
      const std::string type = c["type"].get<std::string>();
      // The suffix test takes in "ImageTarget" itself as well as longer types such as
      // "ModelImageTarget".
      if (!type.ends_with("ImageTarget") || !c.contains("fields") || !c["fields"].is_object()) continue;
      const auto& fields = c["fields"];
      if (fields.contains("path") && fields["path"].is_string())
        pictures.insert(fields["path"].get<std::string>());
    }
  }
  if (object.contains("children") && object["children"].is_array()) {
    for (const auto& child : object["children"]) CollectTargetPictures(child, pictures);
  }
}

}  // namespace

namespace {

// Decoded to grey, rows top-down.
cv::Mat GreyOf(const std::vector<std::uint8_t>& bytes) {
  // The decoded image keeps its bottom row first while OpenCV expects the top row first, so the
  // rows are read in reverse: for a height of 480, y = 0 reads row 479. The channel count only
  // sets the step from pixel to pixel, so the alpha byte of a four-byte pixel is skipped.
  const assets::Image image = assets::DecodeImage(bytes);
  const int channels = assets::BytesPerPixel(image.format);
  cv::Mat grey(image.height, image.width, CV_8U);
  for (int y = 0; y < image.height; ++y) {
    const std::uint8_t* p = image.PixelAt(0, image.height - 1 - y);
    // The usual luma weights in integers. They add up to 1000, so white stays 255 and the result
    // fits a byte; pure red gives 255 * 299 / 1000 = 76.
    for (int x = 0; x < image.width; ++x, p += channels)
      grey.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
  }
  return grey;
}

// The picture in grey, its weak areas shaded red and its features drawn as small green circles.
cv::Mat DrawRating(const cv::Mat& grey, const vision::PictureRating& rating) {
  // The weak areas are filled on a copy, which is then blended with the picture. Outside them both
  // images are equal and the weights add up to 1, so those pixels keep their value; inside, a grey
  // of 100 gets a red channel of 0.45 * 220 + 0.55 * 100 = 154. Filling before blending also keeps
  // overlapping areas from being tinted twice. The circles are drawn last so that the shade does
  // not dull them.
  cv::Mat picture;
  cv::cvtColor(grey, picture, cv::COLOR_GRAY2RGB);
  cv::Mat shade = picture.clone();
  for (const cv::Rect& area : rating.weakAreas)
    cv::rectangle(shade, area, cv::Scalar(220, 30, 30), cv::FILLED);
  cv::addWeighted(shade, 0.45, picture, 0.55, 0, picture);
  // The circles grow with the picture's short side: 1080 pixels give 1080 / 150 = 7, while 240
  // would give 1 and is raised to 2. The line width below is a third of that, at least 1.
  const int radius = std::max(2, std::min(grey.cols, grey.rows) / 150);
  for (const cv::KeyPoint& k : rating.keypoints)
    cv::circle(picture, k.pt, radius, cv::Scalar(40, 230, 60), std::max(1, radius / 3), cv::LINE_AA);
  return picture;
}

// Expects 8-bit pixels of three channels in RGB order, as DrawRating makes them, and turns the
// rows back to bottom-first, the reverse of GreyOf. The copy goes row by row because a cv::Mat may
// pad its rows.
void WritePicture(const cv::Mat& rgb, const std::string& path) {
  assets::Image image(rgb.cols, rgb.rows, assets::TextureFormat::RGB24);
  for (int y = 0; y < rgb.rows; ++y)
    std::memcpy(image.PixelAt(0, rgb.rows - 1 - y), rgb.ptr(y), static_cast<std::size_t>(rgb.cols) * 3);
  const std::vector<std::uint8_t> bytes = assets::EncodePng(image);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // One test covers opening, writing and flushing, since a stream that failed to open or to write
  // stays failed.
  if (!file.flush()) throw std::runtime_error("\"" + path + "\" cannot be written");
}

}  // namespace

// Build and New need only the rating. Rate calls GreyOf and RatePicture separately because it also
// needs the grey picture, for its size and for drawing.
vision::PictureRating RateBytes(const std::vector<std::uint8_t>& bytes) {
  return vision::RatePicture(GreyOf(bytes));
}

// Gives an empty string when there are no reasons, so a caller that puts the text in brackets
// tests `reasons` first.
std::string Reasons(const vision::PictureRating& rating) {
  std::string text;
  for (const std::string& r : rating.reasons) text += (text.empty() ? "" : ", ") + r;
  return text;
}

namespace {

// Goes by the extension in either case, not by the content; a file wrongly named .glb is found out
// when ConvertModels loads it.
bool IsGltf(const std::string& name) {
  std::string ext = engine::FileService::GetExtension(name);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".glb" || ext == ".gltf";
}

// The side files (buffers, images) a .gltf names by a relative URI must be packed too; a missing one
// that sits beside the manifest only needs listing.
void CheckSideFiles(const std::vector<assets::ArchiveEntry>& entries, const std::string& folder) {
  // Names are compared as exact text, so a URI has to be spelled like the entry's name.
  const auto packed = [&entries](const std::string& name) {
    return std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
  };
  for (const auto& entry : entries) {
    std::string ext = engine::FileService::GetExtension(entry.name);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != ".gltf") continue;
    nlohmann::json gltf;
    try {
      gltf = ParseManifest(entry.bytes, "model \"" + entry.name + "\"");
    } catch (const std::exception&) {
      continue;  // the model's own check names it
    }
    if (!gltf.is_object()) continue;
    const std::string base = engine::FileService::GetDirectoryName(entry.name);
    for (const char* kind : {"buffers", "images"}) {
      if (!gltf.contains(kind) || !gltf[kind].is_array()) continue;
      for (const auto& item : gltf[kind]) {
        if (!item.is_object() || !item.contains("uri") || !item["uri"].is_string()) continue;
        const std::string uri = item["uri"].get<std::string>();
        // Data URIs carry their bytes within the glTF, and a URI with "://" is no relative path,
        // so neither calls for a packed file.
        if (uri.rfind("data:", 0) == 0 || uri.find("://") != std::string::npos) continue;
        // URIs are relative to the model's own folder within the archive: "car.bin" named by
        // "models/car.gltf" becomes "models/car.bin", and for a model at the top level it stays
        // "car.bin".
        const std::string name = base.empty() ? uri : base + "/" + uri;
        if (packed(name)) continue;
        const std::string beside = folder.empty() ? name : engine::FileService::Combine(folder, name);
        // Both cases stop the build with a plain runtime_error, hence the failed status; they
        // differ only in telling the user whether the file still has to be put in place or merely
        // listed.
        if (engine::FileService().FileExists(beside)) {
          throw std::runtime_error("model \"" + entry.name + "\" needs \"" + name + "\": list \"" + name +
                                   "\" in \"files\"");
        }
        throw std::runtime_error(
            "model \"" + entry.name + "\" needs \"" + name +
            "\", which is not beside the manifest: put it there and list it in \"files\"");
      }
    }
  }
}

// Each glTF model becomes its tables in the engine's own layout, which load without parsing; the side
// files a .gltf names stay packed. A model that does not load stops the build; unchecked, it is packed
// as it is, with a warning, and the archive then reports it where it is opened. What the module leaves
// out of a model (animations, morph targets) is warned of.
int ConvertModels(std::vector<assets::ArchiveEntry>& entries, bool unchecked, std::ostream& err,
                  armod::cli::ProgressLine& progress) {
  int converted = 0;
  // Counted beforehand so that progress can read "model 2 of 5".
  const auto models =
      std::count_if(entries.begin(), entries.end(), [](const auto& e) { return IsGltf(e.name); });
  int model = 0;
  engine::Engine engine;
  // Serves the side files a model asks for out of the entries already in memory, not from disk. It
  // returns a copy, and an empty vector for a name that is not packed.
  const auto sibling = [&entries](std::string_view name) {
    for (const auto& entry : entries)
      if (entry.name == name) return entry.bytes;
    return std::vector<std::uint8_t>();
  };
  for (auto& entry : entries) {
    if (!IsGltf(entry.name)) continue;
    progress.Step("converting model " + std::to_string(++model) + " of " + std::to_string(models) + ", \"" +
                  entry.name + "\"");
    try {
      // The pixel budget is made anew for each model, so the textures of one do not use up the
      // allowance of the next.
      assets::PixelBudget pixels(assets::kMaxArchivePixels);
      const assets::ResourceFile file{engine, entry.name, entry.bytes, sibling, &pixels};
      std::vector<std::uint8_t> tables = assets::WriteModelTables(assets::LoadGltf(file));
      progress.Clear();
      // The dropped parts are read from the glTF bytes, so this has to happen before entry.bytes
      // is replaced by the tables.
      for (const std::string& part : assets::GltfDroppedParts(assets::GltfJsonText(entry.bytes)))
        err << "ar-pack build: warning: model \"" << entry.name << "\" drops " << part << "\n";
      // The entry changes only after loading, converting and the warnings have gone through. If
      // one of them throws, the entry still holds its glTF under its own name, which is what the
      // unchecked path packs. The suffix is appended to the full name, extension included, while
      // the manifest's "model" values stay as written.
      entry.bytes = std::move(tables);
      entry.name += assets::kModelTablesSuffix;
      entry.store = true;
      ++converted;
    } catch (const std::exception& e) {
      // Without `unchecked` the first model that fails ends the build; with it the loop goes on
      // and the model is not counted as converted.
      const std::string problem = "model \"" + entry.name + "\" does not load: " + e.what();
      if (!unchecked) throw std::runtime_error(problem);
      progress.Clear();
      err << "ar-pack build: warning: " << problem << "; it is packed as glTF\n";
    }
  }
  return converted;
}

}  // namespace

// Uses an engine of its own for each call, so nothing from an earlier archive affects the result.
// What the caller gets is copied into ArchiveCheck, because the archive belongs to the store of
// this local engine and goes with it.
ArchiveCheck CheckArchive(std::span<const std::uint8_t> bytes, const std::string& name) {
  engine::Engine engine;
  // The types must be registered before the load, since component fields are read by their type's
  // registered reader.
  armod::RegisterComponentTypes(engine);
  assets::AssetArchive& archive = engine.Service<assets::ArchiveStore>().LoadFromMemory(bytes, name);
  ArchiveCheck check;
  check.warnings = archive.Warnings();
  const std::vector<std::string> names = archive.TemplateNames();
  check.templates = names.size();
  bool anyTarget = false;
  for (const std::string& t : names) {
    if (!t.starts_with(JsonDeserialize::kTargetPrefix)) continue;
    anyTarget = true;
    // Only templates with the target prefix go through the model viewer's check; others just have
    // to load. A prefixed name counts as a target even when no template comes back for it.
    if (const engine::SceneObject* target = archive.Template(t)) {
      if (const std::string problem = ModelTargetProblem(*target); !problem.empty())
        throw std::runtime_error("template \"" + t + "\": " + problem);
    }
  }
  if (!anyTarget) {
    // This is a warning and not an error, so an archive without targets still passes Check and
    // Build.
    check.warnings.push_back(std::string("no template is named ") + JsonDeserialize::kTargetPrefix +
                             "NAME, so the model viewer shows nothing of this archive");
  }
  return check;
}

// The steps depend on their order: names are collected, files read, side files checked, models
// converted, and the result written and checked. A failure up to the rename leaves an existing
// archive untouched.
int Build(const std::string& manifestPath, const std::string& archivePath, std::ostream& out,
          std::ostream& err, bool unchecked) {
  // The side file lies in the archive's own folder, thus on the same file system, where a rename
  // can replace the archive in one step. For "out/lamp" it is "out/lamp.checking".
  const std::string checking = archivePath + ".checking";
  armod::cli::ProgressLine progress("ar-pack build: ");
  try {
    const auto manifestBytes = ReadFile(manifestPath);
    nlohmann::json manifest = ParseManifest(manifestBytes, "\"" + manifestPath + "\"");
    if (!manifest.is_object() || !manifest.contains("templates") || !manifest["templates"].is_array()) {
      throw InputError("\"" + manifestPath + "\" needs a \"templates\" array (see ar-pack help manifest)");
    }
    // A set, so a file that is both listed and named by a "model" is packed once, and the entries
    // follow the order of names whatever order the manifest uses.
    std::set<std::string> files;
    if (manifest.contains("files")) {
      if (!manifest["files"].is_array()) throw InputError("\"files\" must be an array of file names");
      for (const auto& file : manifest["files"]) {
        if (!file.is_string()) throw InputError("\"files\" must be an array of file names");
        files.insert(file.get<std::string>());
      }
    }
    for (const auto& t : manifest["templates"]) CollectModels(t, files);
    std::set<std::string> targetPictures;
    for (const auto& t : manifest["templates"]) CollectTargetPictures(t, targetPictures);

    std::vector<assets::ArchiveEntry> entries;
    // The manifest has to stay the first entry: the format change further down rewrites
    // entries.front(). Its bytes are packed as they were read unless that change applies.
    entries.push_back({assets::kManifestName, manifestBytes, false});
    const std::string folder = engine::FileService::GetDirectoryName(manifestPath);
    for (const std::string& name : files) {
      // One is taken off for the manifest entry, so the count starts at 0 of files.size().
      progress.Count(entries.size() - 1, files.size(), "files read");
      // The name is tested before it is joined to the folder, so a name the archive may not hold
      // is refused before a file is opened for it.
      if (const std::string problem = assets::EntryNameProblem(name); !problem.empty()) {
        throw InputError("file " + problem);
      }
      // The manifest is already an entry under this name, and a second one would clash with it.
      if (name == assets::kManifestName) throw InputError("a file may not be called manifest.json");
      const std::string path = folder.empty() ? name : engine::FileService::Combine(folder, name);
      entries.push_back({name, ReadFile(path), Stored(name)});
      // Rating only advises. A low score or a picture that does not decode gives a warning and the
      // build goes on. The limit itself passes: 39 is warned of, 40 is not.
      if (targetPictures.count(name)) {
        try {
          const vision::PictureRating rating = RateBytes(entries.back().bytes);
          if (rating.score < kLowPictureRating) {
            progress.Clear();
            err << "ar-pack build: warning: target picture \"" << name << "\" rates " << rating.score
                << " of 100 (" << Reasons(rating) << "); it may be hard to recognise\n";
          }
        } catch (const std::exception& e) {
          progress.Clear();
          err << "ar-pack build: warning: target picture \"" << name << "\" cannot be decoded: " << e.what()
              << "\n";
        }
      }
    }
    // Must run before ConvertModels, which renames the .gltf entries and replaces the JSON that is
    // searched here.
    CheckSideFiles(entries, folder);
    // With models in the engine's own layout the packed manifest says format 2, which older readers refuse
    // by name instead of missing the models.
    if (ConvertModels(entries, unchecked, err, progress) > 0 && manifest.contains("format") &&
        manifest["format"] == 1) {
      // Only a "format" of 1 is raised; a manifest without one, or with another value, is packed
      // as read. The dump writes the JSON anew, with its keys sorted and its own indentation, so
      // the packed text can differ from the file in more than this number.
      manifest["format"] = 2;
      const std::string packed = manifest.dump(2);
      entries.front().bytes.assign(packed.begin(), packed.end());
    }
    // Written aside and loaded as the module loads it; it replaces the archive only once it passes.
    progress.Step("writing and checking the archive");
    // Stays outside the inner try, so a failed write ends the build even with `unchecked`, which
    // forgives only what goes wrong in the check.
    assets::WriteArchiveFile(checking, entries);
    try {
      const ArchiveCheck check = CheckArchive(ReadFile(checking), archivePath);
      progress.Clear();
      for (const std::string& warning : check.warnings) err << "ar-pack build: warning: " << warning << "\n";
    } catch (const std::exception& e) {
      if (!unchecked) throw;
      progress.Clear();
      err << "ar-pack build: warning: " << e.what() << "; packed as it is\n";
    }
    std::filesystem::rename(checking, archivePath);
    // The files are counted without the manifest; converting a model replaces its entry and does
    // not add to the number.
    out << archivePath << ": " << manifest["templates"].size() << " templates, " << files.size()
        << " files\n";
    return 0;
  } catch (const std::exception& e) {
    progress.Clear();
    // The error code keeps a failed removal from throwing out of this handler, and a side file
    // that was not yet written is no problem either.
    std::error_code ignored;
    std::filesystem::remove(checking, ignored);
    err << "ar-pack build: " << e.what() << "\n";
    // The dynamic type of the exception chooses the status, so an InputError must not be wrapped
    // in another type on its way up.
    return dynamic_cast<const InputError*>(&e) ? armod::cli::kExitBadInput : armod::cli::kExitFailed;
  }
}

// Warnings are printed but leave the status at 0; only an exception changes it.
int Check(const std::string& archivePath, std::ostream& out, std::ostream& err) {
  try {
    const ArchiveCheck check = CheckArchive(ReadFile(archivePath), archivePath);
    for (const std::string& warning : check.warnings) err << "ar-pack check: warning: " << warning << "\n";
    out << archivePath << ": " << check.templates << " templates load\n";
    return 0;
  } catch (const std::exception& e) {
    err << "ar-pack check: " << archivePath << ": " << e.what() << "\n";
    return dynamic_cast<const InputError*>(&e) ? armod::cli::kExitBadInput : armod::cli::kExitFailed;
  }
}

// Reads the manifest alone, without an engine or component types, so an archive whose templates
// fail to load can still be listed.
int List(const std::string& archivePath, std::ostream& out, std::ostream& err) {
  try {
    const auto contents = assets::ReadArchiveContents(ReadFile(archivePath));
    // at() throws when there is no manifest, and the handler below reports it. The reference
    // points into `contents`, which has to outlive it.
    const auto& bytes = contents.entries.at(assets::kManifestName);
    const nlohmann::json manifest = ParseManifest(bytes, "manifest.json");
    if (!manifest.is_object() || !manifest.contains("templates") || !manifest["templates"].is_array()) {
      throw std::runtime_error("manifest.json has no \"templates\" array");
    }
    for (const auto& t : manifest["templates"]) {
      // Templates without a string "name" are passed over in silence.
      if (t.is_object() && t.contains("name") && t["name"].is_string())
        out << t["name"].get<std::string>() << "\n";
    }
    return 0;
  } catch (const std::exception& e) {
    err << "ar-pack list: " << archivePath << ": " << e.what() << "\n";
    return dynamic_cast<const InputError*>(&e) ? armod::cli::kExitBadInput : armod::cli::kExitFailed;
  }
}

int Rate(const std::vector<std::string>& picturePaths, std::ostream& out, std::ostream& err,
         const RateOptions& options) {
  // Refused before a picture is read, since several pictures would overwrite one another in the
  // single output file.
  if (!options.picture.empty() && picturePaths.size() != 1) {
    err << "ar-pack rate: --picture draws one picture; give one PICTURE\n";
    return armod::cli::kExitBadInput;
  }
  // The status keeps the gravest result: an unreadable picture sets kExitBadInput even after a low
  // rating, while a low rating sets kExitFailed only if nothing went wrong before. A picture rated
  // 30 with a minimum of 50, followed by a missing file, ends as kExitBadInput.
  int status = armod::cli::kExitDone;
  for (const std::string& path : picturePaths) {
    cv::Mat grey;
    try {
      grey = GreyOf(ReadFile(path));
    } catch (const std::exception& e) {
      err << "ar-pack rate: " << path << ": " << e.what() << "\n";
      status = armod::cli::kExitBadInput;
      continue;
    }
    const vision::PictureRating rating = vision::RatePicture(grey);
    if (options.json) {
      // The ordered type writes the keys in the order given here. The spread is rounded to three
      // decimals: 25 of 36 cells print as 0.694.
      const nlohmann::ordered_json line = {{"picture", path},
                                           {"score", rating.score},
                                           {"reasons", rating.reasons},
                                           {"keypoints", rating.keypoints.size()},
                                           {"spread", std::round(rating.spread * 1000) / 1000},
                                           {"size", {grey.cols, grey.rows}}};
      out << line.dump() << "\n";
    } else {
      out << path << ": " << rating.score << (rating.reasons.empty() ? "" : " (" + Reasons(rating) + ")")
          << "\n";
    }
    // The rating is already printed when the drawing is written. A failed write may return at
    // once, as the test at the top has made sure that this is the only picture.
    if (!options.picture.empty()) {
      try {
        WritePicture(DrawRating(grey, rating), options.picture);
      } catch (const std::exception& e) {
        err << "ar-pack rate: " << e.what() << "\n";
        return armod::cli::kExitFailed;
      }
    }
    // A score equal to the minimum passes. `min` is empty when no limit was given, which differs
    // from a limit of 0.
    if (options.min && rating.score < *options.min && status == armod::cli::kExitDone) {
      err << "ar-pack rate: " << path << " rates " << rating.score << ", below " << *options.min << "\n";
      status = armod::cli::kExitFailed;
    }
  }
  return status;
}

}  // namespace arpack
