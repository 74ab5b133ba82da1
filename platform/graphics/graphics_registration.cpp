#include "platform/graphics/graphics_registration.h"

#include "platform/assets/component_registry.h"
#include "platform/graphics/mesh_filter.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/graphics/model_objects.h"

namespace graphics {

void RegisterGraphicsTypes(assets::ComponentRegistry& registry) {
  registry.Register<MeshFilter>("MeshFilter");
  // Its enabled flag is read through SetEnabled, so a renderer off in the template never draws.
  registry.Register<MeshRenderer>("MeshRenderer", [](MeshRenderer& renderer, assets::FieldReader& read) {
    bool enabled = renderer.Enabled();
    read("enabled", enabled);
    renderer.SetEnabled(enabled);
  });
  registry.SetModelBuilder(BuildModel);
}

}  // namespace graphics
