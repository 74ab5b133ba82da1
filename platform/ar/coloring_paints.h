#pragma once
// The picture colourings' paints of one frame, done together: each colouring queues its paint during the
// late frame; once the late frame is over, the texels of all of them are written at once, on the engine's
// workers and on the main thread, which paints its share and then waits for the rest. Each colouring then
// finishes its paint on the main thread, in the order they were queued. While the texels are written the
// main thread runs nothing else, so no other code sees a texture half painted, and the paints read and
// write only the plain bytes taken for them.

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/ar/picture_coloring.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_service.h"
#include "platform/engine/ref.h"

namespace ar {

class ColoringPaints final : public engine::EngineService {
 public:
  explicit ColoringPaints(engine::Engine& engine) : engine_(engine) {}

  static ColoringPaints& Of(engine::Engine& engine) { return engine.Service<ColoringPaints>(); }

  // On the main thread, during the late frame.
  void Queue(PictureColoring& coloring, const ColoringPaint& paint);

  // How many workers may paint beside the main thread: all of the engine's unless set; 0 paints on the main
  // thread alone. The texels come out the same either way.
  void SetHelpers(std::size_t helpers) { helpers_ = helpers; }

  void OnLateFrameDone() override;
  void OnShutdown() override { queued_.clear(); }

 private:
  struct Queued {
    engine::Ref<PictureColoring> coloring;
    ColoringPaint paint;
  };

  engine::Engine& engine_;
  std::vector<Queued> queued_;
  std::optional<std::size_t> helpers_;
};

}  // namespace ar
