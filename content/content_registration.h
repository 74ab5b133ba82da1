#pragma once
// The content folder's component types that archive templates may use.

namespace assets {
class ComponentRegistry;
}

void RegisterContentTypes(assets::ComponentRegistry& registry);
