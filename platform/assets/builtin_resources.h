#pragma once
// Resources every engine has without an archive, loaded by name and type: the default and content
// materials, the mirroring blit material, the cube mesh and the
// unit quad mesh. Reach it with
// `engine.Service<assets::BuiltinResources>()`.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/engine/engine_service.h"
#include "platform/engine/object.h"

namespace engine {
class Engine;
}

namespace assets {

class BuiltinResources : public engine::EngineService {
 public:
  static constexpr std::string_view kDefaultMaterial = "Default-Material";
  static constexpr std::string_view kContentMaterial = "Materials/Lumo";
  static constexpr std::string_view kMirrorMaterial = "Sample_MirrorTexture";
  static constexpr std::string_view kCubeMesh = "Cube";
  // One unit square in the object's XY plane, centred, its face towards -Z (a camera looking along +Z sees
  // it), texture corners (0, 0) at the lower left and (1, 1) at the upper right.
  static constexpr std::string_view kQuadMesh = "Quad";

  explicit BuiltinResources(engine::Engine& engine);

  // The resource of that name when it is a T; none for an unknown name or a resource of another type.
  template <class T>
  T* Load(std::string_view name) const {
    return dynamic_cast<T*>(Find(name));
  }
  engine::Object* Find(std::string_view name) const;
  // Adds or replaces a resource under its name, for modules with built-ins of their own.
  void Add(std::unique_ptr<engine::Object> resource);

  void OnShutdown() override { resources_.clear(); }

 private:
  std::map<std::string, std::unique_ptr<engine::Object>, std::less<>> resources_;
};

}  // namespace assets
