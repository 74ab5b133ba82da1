#pragma once
// The graphics module's component types that archive templates may use, MeshFilter and MeshRenderer, and
// how a template's model is made into objects that draw it.

namespace assets {
class ComponentRegistry;
}

namespace graphics {

void RegisterGraphicsTypes(assets::ComponentRegistry& registry);

}  // namespace graphics
