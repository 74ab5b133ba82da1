#include "platform/graphics/graphics_registration.h"

#include "platform/assets/component_registry.h"
#include "platform/graphics/mesh_filter.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/graphics/model_objects.h"

namespace graphics {

void RegisterGraphicsTypes(assets::ComponentRegistry& registry) {
  registry.Register<MeshFilter>("MeshFilter");
  registry.Register<MeshRenderer>("MeshRenderer");
  registry.SetModelBuilder(BuildModel);
}

}  // namespace graphics
