/*
 * Makes an OpenGL ES 3 context without a window, on a surfaceless EGL display where the client
 * offers one and otherwise on the default display. The first context opens the process-wide
 * display, later ones share it and add to a user count, and the last to go terminates it.
 * Construction and destruction hold one mutex throughout, so opening, counting and terminating
 * cannot interleave between threads. A failure at a step that is checked becomes a RenderError,
 * after what was already made has been given back.
 */
#include "platform/render/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstring>
#include <mutex>

#include "platform/render/render_error.h"

namespace render {

namespace {

std::string EglErrorText(EGLint code) {
  switch (code) {
    case EGL_NOT_INITIALIZED:
      return "EGL_NOT_INITIALIZED";
    case EGL_BAD_ALLOC:
      return "EGL_BAD_ALLOC";
    case EGL_BAD_CONFIG:
      return "EGL_BAD_CONFIG";
    case EGL_BAD_DISPLAY:
      return "EGL_BAD_DISPLAY";
    case EGL_BAD_MATCH:
      return "EGL_BAD_MATCH";
    case EGL_BAD_ATTRIBUTE:
      return "EGL_BAD_ATTRIBUTE";
    default:
      return "EGL error 0x" + [&] {
        char text[16];
        std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(code));
        return std::string(text);
      }();
  }
}

// Matches whole words in a space-separated list, since strstr alone would also find a name inside
// a longer one: "EGL_EXT_foo" must not match "EGL_EXT_foo_bar". A null list, which eglQueryString
// returns on failure, counts as having no extensions.
bool HasExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
  }
  return false;
}

// EGL displays are shared by the whole process: the last context to go terminates its display.
struct DisplayUse {
  std::mutex mutex;
  EGLDisplay display = EGL_NO_DISPLAY;
  // Kept beside the display because later contexts do not call OpenDisplay and copy the text from
  // here.
  std::string kind;
  int users = 0;
};
// A function-local static is built on first use, with thread-safe initialisation.
DisplayUse& Displays() {
  static DisplayUse use;
  return use;
}

class HeadlessContext final : public GlContext {
 public:
  HeadlessContext() {
    auto& use = Displays();
    std::lock_guard lock(use.mutex);
    // If OpenDisplay throws, users is still 0, so the next attempt opens the display afresh.
    if (use.users == 0) use.display = OpenDisplay(use.kind);
    kind_ = use.kind;
    display_ = use.display;
    // Counted before MakeContext, so that the catch block and the destructor can both give the use
    // back through Release.
    ++use.users;
    try {
      MakeContext();
    } catch (...) {
      // A constructor that throws does not get its destructor run, so the context, surface and
      // display use are given back by hand. The lock is still held here, as Release needs.
      if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
      if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
      Release();
      throw;
    }
  }
  ~HeadlessContext() override {
    std::lock_guard lock(Displays().mutex);
    if (context_ != EGL_NO_CONTEXT) {
      // EGL only marks a context that is still current for deletion, so it is unbound first to be
      // destroyed at once.
      if (eglGetCurrentContext() == context_) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      eglDestroyContext(display_, context_);
    }
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
    Release();
  }

  void MakeCurrent() override {
    // Skips the switch when the context is already current on this thread, which makes the call
    // cheap enough to repeat before each piece of drawing.
    if (eglGetCurrentContext() == context_) return;
    if (!eglMakeCurrent(display_, surface_, surface_, context_)) {
      throw RenderError("cannot make the GL context current: " + EglErrorText(eglGetError()));
    }
  }

  std::string Describe() const override { return kind_ + ", " + renderer_; }

 private:
  static EGLDisplay OpenDisplay(std::string& kind) {
    // Asking with EGL_NO_DISPLAY gives the client's extensions, which can be read before a display
    // exists.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (HasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
      auto getPlatformDisplay =
          reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
      if (getPlatformDisplay != nullptr) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr)) {
          kind = "EGL surfaceless";
          return display;
        }
      }
    }
    // Reached when the surfaceless platform is missing or its display does not initialise.
    EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) throw RenderError("no EGL display on this machine");
    if (!eglInitialize(display, nullptr, nullptr)) {
      throw RenderError("EGL cannot start: " + EglErrorText(eglGetError()));
    }
    kind = "EGL pbuffer";
    return display;
  }

  void MakeContext() {
    // Selects the API that eglCreateContext uses on this thread, so it has to come before it.
    if (!eglBindAPI(EGL_OPENGL_ES_API)) throw RenderError("EGL offers no OpenGL ES");
    const bool surfaceless =
        HasExtension(eglQueryString(display_, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    // A surface type of 0 asks for no kind of surface. Leaving the attribute out would mean EGL's
    // default, a window surface, which a display without windows may not offer.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES3_BIT,
                                       EGL_SURFACE_TYPE,
                                       surfaceless ? 0 : EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display_, configAttributes, &config, 1, &count) || count == 0) {
      throw RenderError("EGL has no configuration for OpenGL ES 3 with 8-bit colour");
    }
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
    if (context_ == EGL_NO_CONTEXT) {
      throw RenderError("EGL cannot make an OpenGL ES 3 context: " + EglErrorText(eglGetError()));
    }
    if (!surfaceless) {
      // Without surfaceless support a context needs some surface to become current. One pixel is
      // enough, because the renderer draws into framebuffers of its own.
      const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
      surface_ = eglCreatePbufferSurface(display_, config, pbufferAttributes);
      if (surface_ == EGL_NO_SURFACE) {
        throw RenderError("EGL cannot make a pbuffer: " + EglErrorText(eglGetError()));
      }
    }
    // glGetString needs a current context, so the name is read after this.
    MakeCurrent();
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    renderer_ = name != nullptr ? name : "unknown renderer";
  }

  // The caller must hold the mutex of Displays(): locking it here again would deadlock, as it is
  // not recursive.
  void Release() {
    auto& use = Displays();
    if (--use.users == 0 && use.display != EGL_NO_DISPLAY) {
      eglTerminate(use.display);
      use.display = EGL_NO_DISPLAY;
    }
  }

  std::string kind_;
  std::string renderer_;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;
};

}  // namespace

std::unique_ptr<GlContext> CreateHeadlessContext() {
  return std::make_unique<HeadlessContext>();
}

}  // namespace render
