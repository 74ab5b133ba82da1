#pragma once
// The interaction folder's component types that archive templates may use.

namespace assets {
class ComponentRegistry;
}

void RegisterInteractionTypes(assets::ComponentRegistry& registry);
