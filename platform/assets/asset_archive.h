#pragma once
// One loaded asset archive: its object templates and the resources (meshes, materials, textures, clips)
// loaded from its files. Unloading it destroys them all, so handles to them read as absent.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/archive_contents.h"
#include "platform/engine/object.h"
#include "platform/engine/scene_object.h"

namespace engine {
class Engine;
}

namespace assets {

class AssetArchive : public engine::Object {
 public:
  ~AssetArchive() override;

  // Where it was read from, for messages.
  const std::string& Source() const { return source_; }

  // The template of that name, or none. Copy it with engine::Engine::Instantiate.
  engine::SceneObject* Template(std::string_view name) const;
  // In manifest order.
  std::vector<std::string> TemplateNames() const;
  // A loaded resource by file name or "file#part", or none.
  engine::Object* Resource(std::string_view name) const;
  // Problems that did not stop the load, such as fields no component reads.
  const std::vector<std::string>& Warnings() const { return warnings_; }

 private:
  friend class ArchiveStore;
  friend class ArchiveBuilder;
  AssetArchive() = default;

  std::string source_;
  ArchiveContents contents_;
  std::vector<std::unique_ptr<engine::SceneObject>> templates_;
  // Per file: the resources its loader gave, main one first.
  std::map<std::string, std::vector<std::unique_ptr<engine::Object>>, std::less<>> resources_;
  std::vector<std::string> warnings_;
};

}  // namespace assets
