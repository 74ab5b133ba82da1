#pragma once
// A GLES 3 context the renderer draws with: one of its own without a display (EGL, surfaceless or on a
// small pbuffer, on the GPU or Mesa's software rasteriser), or one a window made.

#include <memory>
#include <string>

namespace render {

class GlContext {
 public:
  virtual ~GlContext() = default;
  // Makes the context current on the calling thread, which is always the engine's main thread.
  virtual void MakeCurrent() = 0;
  // What the context runs on, for the log: "EGL surfaceless, llvmpipe (LLVM 15.0.6, 256 bits)".
  virtual std::string Describe() const = 0;
};

// A context without a display; throws RenderError naming the cause when none can be made.
std::unique_ptr<GlContext> CreateHeadlessContext();

}  // namespace render
