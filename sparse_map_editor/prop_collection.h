#pragma once
// The scene's registry of prop templates: every kind of prop that can be placed in a map, in order. A
// stored prop finds its template again by the name of the template's object.

#include <string_view>
#include <vector>

#include "platform/engine/engine_static.h"
#include "platform/engine/ref.h"
#include "platform/engine/scene_object.h"
#include "platform/engine/script.h"
#include "platform/engine/texture.h"

namespace SpatialMap_SparseSpatialMap {

// One prop kind: the template the prop is copied from, and its picture for the prop grid.
class Templet {
 public:
  engine::Ref<engine::SceneObject> Object;
  engine::Ref<engine::Texture> Icon;

  template <class V>
  void Fields(V& v) {
    v("Object", Object);
    v("Icon", Icon);
  }
};

class PropCollection : public engine::Script {
 public:
  // The registry in use: the collection created last, per engine.
  static inline engine::EngineStatic<engine::Ref<PropCollection>> Instance{"PropCollection.Instance"};

  std::vector<Templet> Templets;

  // The first template whose object bears exactly this name, or none.
  const Templet* Find(std::string_view name) const;

  template <class V>
  void Fields(V& v) {
    v("Templets", Templets);
  }

 protected:
  void OnCreated() override;
};

}  // namespace SpatialMap_SparseSpatialMap
