#pragma once
// Draws the engine's frames with GLES 3: at the render step each camera in depth order (clear flags,
// background colour and picture, viewport, culling mask, the screen or a render texture as target) with
// the mesh renderers and particle systems it sees; after the GUI pass the UI canvases, the immediate-mode
// labels and any overlays in screen space. The screen's frame is read back only when someone reads the
// screen (a capture, ReadPixels), so drawing costs no copy. Everything GL stays on the main thread. Every
// frame ends with a fence, and the next waits on it: the GL never holds more than two frames of commands,
// which a headless surface, with no swap to end a frame, would otherwise keep queueing without end.
//
// Rendering is off until Start is called, so engines that only run logic draw nothing. Reach it with
// `engine.Service<render::Renderer>()`.
//
// The look of the built-in materials: a material's colour times its main texture (white without one),
// lit by a light at the camera: a surface facing the camera shows its colour as it is, one seen edge-on
// at 35 %. Meshes without normals are unlit. A material's texture window picks the part of its texture a
// mesh shows; its mirror effect flips that part left to right. Particles are small camera-facing white
// squares.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/engine_service.h"
#include "platform/graphics/graphics.h"
#include "platform/render/gl_context.h"
#include "platform/ui/rect.h"
#include "platform/ui/text.h"

namespace engine {
class Camera;
class Engine;
}  // namespace engine

namespace render {

// A text drawn on the screen in the last frame, as it was set: for checks that labels fit their controls.
struct DrawnText {
  std::string text;
  ui::Rect rect;
  // What its glyphs cover before they are cut at the rectangle; empty without a visible glyph.
  ui::Rect inked;
  int fontSize = 0;
  // Text was left out, behind an ellipsis, to fit.
  bool cut = false;
  // Code points the font lacks, left out.
  int missing = 0;
  // A label of a canvas, not one of the immediate-mode GUI or an overlay.
  bool onCanvas = false;
};

// What overlays draw with, in screen pixels (origin lower left).
class Painter {
 public:
  virtual ~Painter() = default;
  virtual void FillRect(ui::Rect rect, engine::Color color) = 0;
  // Lines placed in the rectangle as `layout` says (by default left-aligned from its top edge, not wrapped);
  // text that does not fit is cut at the rectangle.
  virtual void DrawText(std::string_view utf8, ui::Rect rect, int fontSize, engine::Color color,
                        ui::TextLayout layout = {}) = 0;
  // The width of the widest line and the height of all lines, wrapped as DrawText wraps them within
  // `wrapWidth` when it is above zero.
  virtual engine::Vector2 MeasureText(std::string_view utf8, int fontSize, float wrapWidth = 0) = 0;
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;
};

class Renderer final : public engine::EngineService, public graphics::ScreenSource {
 public:
  explicit Renderer(engine::Engine& engine);
  ~Renderer() override;

  // Starts drawing with `context`, or with a headless context of its own when none is given. When no
  // context can be made or GL fails, drawing stays off and the log says so once, naming the cause.
  // True when drawing.
  bool Start(std::unique_ptr<GlContext> context = {});
  // Stops drawing: the GL objects and the context go (the context current while they do); Start again
  // draws anew. Nothing happens when not drawing.
  void Stop();
  bool IsDrawing() const { return drawing_; }
  // Why drawing is off; empty while drawing or before Start.
  const std::string& OffReason() const { return offReason_; }
  // What draws, for the log: "EGL surfaceless, llvmpipe (...)".
  std::string Describe() const;

  // Drawn after the UI and the labels, in order of adding; for messages of other modules.
  void AddOverlay(std::function<void(Painter&)> overlay) { overlays_.push_back(std::move(overlay)); }

  // Copies the last frame onto the current context's window (framebuffer 0) of that size, scaled to fit
  // and centred. For a window that shows the frames; the window's context must be the renderer's.
  void PresentToWindow(int width, int height);
  // Waits until GL has carried out everything asked of it, for measuring a frame.
  void Finish();
  // Frames drawn since Start.
  long long FramesDrawn() const { return frames_; }
  // The texts the last frame drew in screen space, in drawing order.
  const std::vector<DrawnText>& DrawnTexts() const { return drawnTexts_; }

  void OnRenderCamera(engine::Camera& camera) override;
  void OnFrameDrawn() override;
  void OnShutdown() override;
  bool ReadScreen(assets::Image& screen) override;

  // The GL side, defined with the drawing code.
  struct Gpu;

 private:
  void TurnOff(const std::string& cause);
  template <class F>
  void Guarded(const char* what, F&& draw);
  void BeginFrameIfNeeded();

  engine::Engine& engine_;
  std::unique_ptr<GlContext> context_;
  std::unique_ptr<Gpu> gpu_;
  std::vector<std::function<void(Painter&)>> overlays_;
  bool drawing_ = false;
  std::string offReason_;
  std::string description_;
  std::int64_t frameBegun_ = -1;
  bool screenDirty_ = false;
  long long frames_ = 0;
  std::vector<DrawnText> drawnTexts_;
};

}  // namespace render
