#pragma once
// Owning handles of GL objects, deleted with their owner; the context that made them must be current.

#include <GLES3/gl3.h>

#include <string>
#include <utility>

namespace render {

template <void (*Delete)(GLuint)>
class GlName {
 public:
  GlName() = default;
  explicit GlName(GLuint name) : name_(name) {}
  GlName(const GlName&) = delete;
  GlName& operator=(const GlName&) = delete;
  GlName(GlName&& other) noexcept : name_(std::exchange(other.name_, 0)) {}
  GlName& operator=(GlName&& other) noexcept {
    if (this != &other) {
      Reset();
      name_ = std::exchange(other.name_, 0);
    }
    return *this;
  }
  ~GlName() { Reset(); }

  GLuint Get() const { return name_; }
  explicit operator bool() const { return name_ != 0; }
  void Reset() {
    if (name_ != 0) Delete(name_);
    name_ = 0;
  }

 private:
  GLuint name_ = 0;
};

namespace detail {
inline void DeleteTexture(GLuint n) {
  glDeleteTextures(1, &n);
}
inline void DeleteBuffer(GLuint n) {
  glDeleteBuffers(1, &n);
}
inline void DeleteVertexArray(GLuint n) {
  glDeleteVertexArrays(1, &n);
}
inline void DeleteFramebuffer(GLuint n) {
  glDeleteFramebuffers(1, &n);
}
inline void DeleteRenderbuffer(GLuint n) {
  glDeleteRenderbuffers(1, &n);
}
inline void DeleteProgram(GLuint n) {
  glDeleteProgram(n);
}
}  // namespace detail

using GlTexture = GlName<detail::DeleteTexture>;
using GlBuffer = GlName<detail::DeleteBuffer>;
using GlVertexArray = GlName<detail::DeleteVertexArray>;
using GlFramebuffer = GlName<detail::DeleteFramebuffer>;
using GlRenderbuffer = GlName<detail::DeleteRenderbuffer>;
using GlProgram = GlName<detail::DeleteProgram>;

GlTexture MakeTexture();
GlBuffer MakeBuffer();
GlVertexArray MakeVertexArray();
GlFramebuffer MakeFramebuffer();
GlRenderbuffer MakeRenderbuffer();
// Compiles and links; throws RenderError with the compiler's log.
GlProgram MakeProgram(const char* name, const char* vertexSource, const char* fragmentSource);
// Throws RenderError naming `what` and the error when GL recorded one.
void CheckGl(const std::string& what);

// A colour texture with a depth buffer to draw into: the screen's frame or a render texture.
struct GlTarget {
  GlFramebuffer framebuffer;
  GlTexture colour;
  GlRenderbuffer depth;
  int width = 0;
  int height = 0;
  // Makes or remakes it at this size; throws RenderError when the framebuffer is incomplete.
  void Resize(int width, int height);
};

}  // namespace render
