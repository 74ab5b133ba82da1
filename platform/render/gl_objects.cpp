/*
 * Creates the GL objects the renderer draws with and returns them in owning handles, builds shader
 * programs, and turns GL's error flags into RenderError. GlTarget::Resize combines several of
 * these handles into a framebuffer with colour and depth. The functions work on the context
 * current on the calling thread, so one must be current before they are called.
 */
#include "platform/render/gl_objects.h"

#include <vector>

#include "platform/render/render_error.h"

namespace render {

GlTexture MakeTexture() {
  GLuint n = 0;
  glGenTextures(1, &n);
  return GlTexture(n);
}
GlBuffer MakeBuffer() {
  GLuint n = 0;
  glGenBuffers(1, &n);
  return GlBuffer(n);
}
GlVertexArray MakeVertexArray() {
  GLuint n = 0;
  glGenVertexArrays(1, &n);
  return GlVertexArray(n);
}
GlFramebuffer MakeFramebuffer() {
  GLuint n = 0;
  glGenFramebuffers(1, &n);
  return GlFramebuffer(n);
}
GlRenderbuffer MakeRenderbuffer() {
  GLuint n = 0;
  glGenRenderbuffers(1, &n);
  return GlRenderbuffer(n);
}

namespace {

// Returns a bare shader name that the caller must delete. On failure the shader is deleted here,
// after its log has been copied out.
GLuint Compile(const char* name, GLenum stage, const char* source) {
  const GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The length GL reports includes the terminating zero. At least one zeroed char is kept, so
    // log.data() is a valid empty string when there is no log.
    std::vector<char> log(static_cast<std::size_t>(length > 0 ? length : 1));
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, log.data());
    glDeleteShader(shader);
    throw RenderError(std::string("the ") + name + (stage == GL_VERTEX_SHADER ? " vertex" : " fragment") +
                      " shader does not compile: " + log.data());
  }
  return shader;
}

}  // namespace

GlProgram MakeProgram(const char* name, const char* vertexSource, const char* fragmentSource) {
  const GLuint vertex = Compile(name, GL_VERTEX_SHADER, vertexSource);
  GLuint fragment = 0;
  // The vertex shader is a plain number with no owner, so a failing fragment shader must not skip
  // its deletion.
  try {
    fragment = Compile(name, GL_FRAGMENT_SHADER, fragmentSource);
  } catch (...) {
    glDeleteShader(vertex);
    throw;
  }
  GlProgram program(glCreateProgram());
  glAttachShader(program.Get(), vertex);
  glAttachShader(program.Get(), fragment);
  glLinkProgram(program.Get());
  // Shaders attached to a program are only marked for deletion and go with it, so this is right
  // whether or not the link worked. On a failed link the GlProgram handle deletes the program as
  // the exception leaves.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = 0;
  glGetProgramiv(program.Get(), GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(program.Get(), sizeof log, nullptr, log);
    throw RenderError(std::string("the ") + name + " shaders do not link: " + log);
  }
  return program;
}

// GL keeps errors until they are read, so one found here may come from any earlier call since the
// last check; `what` names the stage, not the exact call.
void CheckGl(const std::string& what) {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  // Empties the remaining flags, so that the next check does not report old errors as its own.
  while (glGetError() != GL_NO_ERROR) {
  }
  const char* name = error == GL_INVALID_ENUM                    ? "GL_INVALID_ENUM"
                     : error == GL_INVALID_VALUE                 ? "GL_INVALID_VALUE"
                     : error == GL_INVALID_OPERATION             ? "GL_INVALID_OPERATION"
                     : error == GL_OUT_OF_MEMORY                 ? "GL_OUT_OF_MEMORY"
                     : error == GL_INVALID_FRAMEBUFFER_OPERATION ? "GL_INVALID_FRAMEBUFFER_OPERATION"
                                                                 : "an unknown GL error";
  throw RenderError(what + " failed with " + name);
}

void GlTarget::Resize(int newWidth, int newHeight) {
  // Callers can ask before each use: an unchanged size costs nothing and keeps the picture. A new
  // size replaces all three objects, and assigning the new handles deletes the old ones.
  if (framebuffer && newWidth == width && newHeight == height) return;
  framebuffer = MakeFramebuffer();
  colour = MakeTexture();
  depth = MakeRenderbuffer();
  width = newWidth;
  height = newHeight;
  glBindTexture(GL_TEXTURE_2D, colour.Get());
  // Null data allocates the storage without filling it, so the contents are undefined until the
  // first clear.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // GL's default minifying filter expects mipmaps, and a texture with one level would then be
  // incomplete and sample as black.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindRenderbuffer(GL_RENDERBUFFER, depth.Get());
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Get());
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour.Get(), 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.Get());
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  // Checked before the status, so that an error such as running out of memory is reported under
  // its own name.
  CheckGl("making a " + std::to_string(width) + "x" + std::to_string(height) + " frame");
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    throw RenderError("a " + std::to_string(width) + "x" + std::to_string(height) +
                      " frame cannot be drawn into (framebuffer status 0x" + std::to_string(status) + ")");
  }
}

}  // namespace render
