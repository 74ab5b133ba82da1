#pragma once
// One entry of the map list: shows the map's name, flips between selected and unselected on every
// pointer down, and offers a delete button while selected.

#include <memory>

#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "sparse_map_editor/map_meta.h"

namespace SpatialMap_SparseSpatialMap {

class MapCellController : public engine::Script {
 public:
  static constexpr engine::Color kAccent{0.2f, 0.58f, 0.99f, 1};
  static constexpr engine::Color kWhite{1, 1, 1, 1};

  engine::Ref<ui::Button> DeleteButton;
  engine::Event<MapCellController> PointerDown;
  engine::Event<MapCellController> Delete;

  bool Selected() const { return selected_; }
  const std::shared_ptr<MapMeta>& GetMapMeta() const { return mapMeta_; }

  void SetData(std::shared_ptr<MapMeta> meta);
  void OnPointerDown();
  virtual void OnDelete();

  engine::OperationList Operations() const override;
  template <class V>
  void Fields(V& v) {
    v("DeleteButton", DeleteButton);
    v("PointerDown", PointerDown);
    v("Delete", Delete);
    v("text", engine::State(text));
    v("sprite", engine::State(sprite));
  }

 protected:
  void OnCreated() override;

 private:
  void Selete();
  void Cancel();

  engine::Ref<ui::Text> text;
  engine::Ref<ui::Image> sprite;
  bool selected_ = false;
  std::shared_ptr<MapMeta> mapMeta_;
};

}  // namespace SpatialMap_SparseSpatialMap
