/*
 * Puts a renderer on its engine's Graphics list when enabled and takes it off again when disabled.
 */
#include "platform/graphics/mesh_renderer.h"

#include "platform/engine/engine.h"
#include "platform/graphics/graphics.h"

namespace graphics {

void MeshRenderer::OnEnabled() {
  GetEngine().Service<Graphics>().AddMeshRenderer(*this);
}

void MeshRenderer::OnDisabled() {
  GetEngine().Service<Graphics>().RemoveMeshRenderer(*this);
}

}  // namespace graphics
