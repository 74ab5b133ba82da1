/*
 * Fills a new registry with its first loaders: a picture file becomes one texture named after it,
 * decoded against the archive's pixel budget, and glTF files go to LoadGltf.
 */
#include "platform/assets/component_registry.h"
#include "platform/assets/gltf_loader.h"
#include "platform/assets/image_codec.h"
#include "platform/assets/texture2d.h"

namespace assets {

namespace {

std::vector<std::unique_ptr<engine::Object>> LoadPicture(const ResourceFile& file) {
  std::vector<std::unique_ptr<engine::Object>> out;
  auto texture = std::make_unique<Texture2D>(DecodeImage(file.bytes, file.pixels));
  texture->SetName(file.name);
  out.push_back(std::move(texture));
  return out;
}

}  // namespace

void ComponentRegistry::RegisterBuiltins(engine::Engine&) {
  // A later registration of the same extension replaces the one made here.
  for (const char* extension : {".png", ".jpg", ".jpeg"}) RegisterResourceLoader(extension, LoadPicture);
  for (const char* extension : {".glb", ".gltf"}) RegisterResourceLoader(extension, LoadGltf);
}

}  // namespace assets
