/*
 * Shows the player's frames in a GLFW window and turns its mouse, wheel and keys into fingers,
 * bridge messages and simulated pictures. The GLFW callbacks only collect wheel turns and key
 * presses in a WindowInput attached to the window, and PressKey adds to the same list, so scripted
 * keys take the path of typed ones. After a frame, AfterFrame presents it, swaps buffers, polls
 * events and then lets HandleInput act on what was collected. Its result tells the caller whether
 * to go on.
 */
#include "tools/ar-player/player_window.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <stdexcept>

#include "app/include/armod/simulated_device.h"
#include "platform/ar/sim/device_simulator.h"
#include "platform/engine/engine.h"
#include "platform/render/renderer.h"
#include "platform/ui/ui_service.h"
#include "tools/ar-player/window_overlay.h"

namespace armod {

namespace {

constexpr const char* kBridge = "NativeMessageBridge";

// Owned through the window's user pointer: the constructor allocates it and the destructor deletes
// it. Keys are emptied at each HandleInput, while a wheel turn made during a drag or a running
// pinch stays until one can be started.
struct WindowInput {
  double wheel = 0;
  std::vector<int> keys;
};

// Borrows the window without owning it, so it must not be used after the PlayerWindow that made it
// is destroyed.
class WindowContext final : public render::GlContext {
 public:
  explicit WindowContext(GLFWwindow* window) : window_(window) {}
  void MakeCurrent() override {
    if (glfwGetCurrentContext() != window_) glfwMakeContextCurrent(window_);
  }
  std::string Describe() const override { return "a GLFW window"; }

 private:
  GLFWwindow* window_;
};

// glfwGetError also clears the error, so a second call for the same failure would say "unknown
// error". The text is copied because GLFW owns the original.
std::string GlfwError() {
  const char* text = nullptr;
  glfwGetError(&text);
  return text != nullptr ? text : "unknown error";
}

}  // namespace

std::string PlayerWindow::KeyHelp() {
  return "In a window (--window): the left mouse button is one finger; Shift and a drag pinch and rotate\n"
         "with two fingers about the window's centre; the wheel scrolls a list under the mouse and pinches\n"
         "elsewhere. Keys: S StartAR, C CloseAR, R ReloadAllModels, P CameraRecording; 1-9 show or hide the\n"
         "pictures of the content in order; F1 or H shows the keys over the view; Esc, Q or Ctrl+Q quits.\n"
         "While AR runs and recognises nothing a line says how many pictures it looks for.\n"
         "Closing the window or quitting ends the run with status 0, its log written.";
}

std::string PlayerWindow::KeyLegend() {
  return "Mouse: one finger\n"
         "Shift + drag: pinch and rotate\n"
         "Wheel: scroll a list, or pinch\n"
         "S: StartAR    C: CloseAR\n"
         "R: ReloadAllModels\n"
         "P: CameraRecording\n"
         "1-9: show or hide a picture\n"
         "F1 or H: this legend\n"
         "Esc or Q: quit";
}

PlayerWindow::PlayerWindow(int screenWidth, int screenHeight, std::vector<std::string> pictures)
    : screenWidth_(screenWidth), screenHeight_(screenHeight), pictures_(std::move(pictures)) {
  shown_.assign(pictures_.size(), false);
  if (!glfwInit()) throw std::runtime_error("cannot open a window: " + GlfwError());
  int width = screenWidth, height = screenHeight;
  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    int x = 0, y = 0, areaWidth = 0, areaHeight = 0;
    glfwGetMonitorWorkarea(monitor, &x, &y, &areaWidth, &areaHeight);
    if (areaWidth > 0 && areaHeight > 0) {
      // The window fills at most 90% of the work area, keeps the screen's proportions and is never
      // enlarged. A 1080 x 2400 screen on a 1920 x 1040 work area gives min(1, 1.6, 0.39) = 0.39,
      // a window of about 421 x 936.
      const double scale = std::min({1.0, areaWidth * 0.9 / screenWidth, areaHeight * 0.9 / screenHeight});
      width = std::max(1, static_cast<int>(screenWidth * scale));
      height = std::max(1, static_cast<int>(screenHeight * scale));
    }
  }
  // Hints affect only windows created later, so they must come before glfwCreateWindow.
  glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
  glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
  window_ = glfwCreateWindow(width, height, "ar-player", nullptr, nullptr);
  if (window_ == nullptr) {
    // The cause is read before GLFW is shut down. Shutting down has to happen here, as the
    // destructor does not run for a constructor that throws.
    const std::string cause = GlfwError();
    glfwTerminate();
    throw std::runtime_error("cannot open a window: " + cause);
  }
  glfwMakeContextCurrent(window_);
  // Frames are paced by the player's clock, not by the display.
  glfwSwapInterval(0);
  // Set before the callbacks are installed, since they dereference the pointer without a test.
  glfwSetWindowUserPointer(window_, new WindowInput);
  glfwSetScrollCallback(window_, [](GLFWwindow* w, double, double y) {
    static_cast<WindowInput*>(glfwGetWindowUserPointer(w))->wheel += y;
  });
  glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int, int action, int) {
    // Repeats of a held key are ignored; otherwise holding 1 would keep toggling its picture.
    if (action == GLFW_PRESS) static_cast<WindowInput*>(glfwGetWindowUserPointer(w))->keys.push_back(key);
  });
}

PlayerWindow::~PlayerWindow() {
  // The input is reached through the window, so it has to go before the window does, and the
  // window before GLFW.
  delete static_cast<WindowInput*>(glfwGetWindowUserPointer(window_));
  glfwDestroyWindow(window_);
  glfwTerminate();
}

std::unique_ptr<render::GlContext> PlayerWindow::Context() {
  return std::make_unique<WindowContext>(window_);
}

// Uses the window size and not the framebuffer size, because cursor positions are in window units.
// For a 1080 x 1920 screen in a 540 x 960 window, (135, 240) becomes (270, 1440). The max keeps a
// window of size zero from dividing by zero.
engine::Vector2 PlayerWindow::ToScreen(double x, double y) const {
  int width = 1, height = 1;
  glfwGetWindowSize(window_, &width, &height);
  // The window's origin is its upper left, the screen's its lower left.
  return {static_cast<float>(x / std::max(width, 1) * screenWidth_),
          static_cast<float>((1.0 - y / std::max(height, 1)) * screenHeight_)};
}

// Only queues the key; it acts at the next HandleInput. Letters are matched in lower case, so "Q"
// is unknown.
bool PlayerWindow::PressKey(const std::string& name) {
  static const std::pair<const char*, int> kKeys[] = {
      {"Escape", GLFW_KEY_ESCAPE}, {"F1", GLFW_KEY_F1}, {"q", GLFW_KEY_Q}, {"h", GLFW_KEY_H},
      {"s", GLFW_KEY_S},           {"c", GLFW_KEY_C},   {"r", GLFW_KEY_R}, {"p", GLFW_KEY_P},
  };
  int key = -1;
  for (const auto& [keyName, code] : kKeys)
    if (name == keyName) key = code;
  // GLFW numbers its digit keys in sequence, so "3" gives GLFW_KEY_1 + 2. A digit counts as known
  // even when there is no picture for it.
  if (name.size() == 1 && name[0] >= '1' && name[0] <= '9') key = GLFW_KEY_1 + (name[0] - '1');
  if (key < 0) return false;
  static_cast<WindowInput*>(glfwGetWindowUserPointer(window_))->keys.push_back(key);
  return true;
}

bool PlayerWindow::AfterFrame(Module& module) {
  // Looked up at the first frame and kept; HandleInput uses it without a test, so this has to come
  // first.
  if (overlay_ == nullptr) overlay_ = &module.Engine().Service<WindowOverlay>();
  auto* renderer = module.Engine().FindService<render::Renderer>();
  int width = 0, height = 0;
  // Presenting needs pixels, which can differ from the window size on a high-density display.
  glfwGetFramebufferSize(window_, &width, &height);
  if (renderer != nullptr) renderer->PresentToWindow(width, height);
  glfwSwapBuffers(window_);
  glfwPollEvents();
  HandleInput(module);
  return !quit_ && !glfwWindowShouldClose(window_);
}

void PlayerWindow::HandleInput(Module& module) {
  engine::Input& input = module.Engine().GetInput();
  auto& state = *static_cast<WindowInput*>(glfwGetWindowUserPointer(window_));
  for (int key : state.keys) {
    switch (key) {
      case GLFW_KEY_ESCAPE:
      case GLFW_KEY_Q:
        quit_ = true;
        break;
      case GLFW_KEY_F1:
      case GLFW_KEY_H:
        overlay_->ToggleLegend();
        break;
      case GLFW_KEY_S:
        module.SendMessage(kBridge, "StartAR");
        break;
      case GLFW_KEY_C:
        module.SendMessage(kBridge, "CloseAR");
        break;
      case GLFW_KEY_R:
        module.SendMessage(kBridge, "ReloadAllModels");
        break;
      case GLFW_KEY_P:
        module.SendMessage(kBridge, "CameraRecording");
        break;
      default:
        if (key >= GLFW_KEY_1 && key <= GLFW_KEY_9) {
          const auto index = static_cast<std::size_t>(key - GLFW_KEY_1);
          if (index < pictures_.size()) {
            // The flag follows these keys alone, so a picture shown by other means still gets Show
            // at its first press.
            shown_[index] = !shown_[index];
            if (shown_[index]) {
              armod::SimulatorsOf(module.Engine()).device->Show(pictures_[index]);
            } else {
              armod::SimulatorsOf(module.Engine()).device->Hide(pictures_[index]);
            }
          }
        }
    }
  }
  state.keys.clear();

  double x = 0, y = 0;
  glfwGetCursorPos(window_, &x, &y);
  const engine::Vector2 at = ToScreen(x, y);
  const engine::Vector2 centre{screenWidth_ / 2.0f, screenHeight_ / 2.0f};
  const bool down = glfwGetMouseButton(window_, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS;
  const bool shift = glfwGetKey(window_, GLFW_KEY_LEFT_SHIFT) == GLFW_PRESS ||
                     glfwGetKey(window_, GLFW_KEY_RIGHT_SHIFT) == GLFW_PRESS;
  if (down && !fingerDown_) {
    // Shift is read only at the press, so a drag keeps its one or two fingers until the button is
    // released, whatever Shift does meanwhile.
    pinching_ = shift;
    input.PressFinger(0, at);
    // The second finger mirrors the first about the centre: with the centre at (540, 960), a mouse
    // at (700, 1000) puts it at (380, 920).
    if (pinching_) input.PressFinger(1, centre * 2.0f - at);
    fingerDown_ = true;
  } else if (down) {
    input.MoveFinger(0, at);
    if (pinching_) input.MoveFinger(1, centre * 2.0f - at);
  } else if (fingerDown_) {
    input.ReleaseFinger(0);
    if (pinching_) input.ReleaseFinger(1);
    fingerDown_ = pinching_ = false;
  }

  // Over the UI the wheel turns at the mouse, for a list there to scroll.
  if (state.wheel != 0 && !fingerDown_ && wheelFrames_ == 0 &&
      module.Engine().Service<ui::UiService>().IsOverUI(at)) {
    input.SetMousePosition(at);
    input.ScrollMouse(static_cast<float>(state.wheel));
    // Cleared so that the same turn does not also start the pinch below.
    state.wheel = 0;
  }
  // Elsewhere a wheel notch is a short pinch of two fingers about the centre, spread over a few frames.
  if (state.wheel != 0 && !fingerDown_ && wheelFrames_ == 0) {
    // One frame presses, five move and one releases. On a screen 1000 wide one notch starts at 100
    // from the centre and adds 20 a move, ending near 200; a notch the other way shrinks to the
    // limit of 1.
    constexpr int kFrames = 6;
    wheelSpread_ = screenWidth_ * 0.1f;
    wheelStep_ = static_cast<float>(state.wheel) * screenWidth_ * 0.02f;
    wheelFrames_ = kFrames;
    input.PressFinger(0, centre - engine::Vector2(wheelSpread_, 0));
    input.PressFinger(1, centre + engine::Vector2(wheelSpread_, 0));
    state.wheel = 0;
  } else if (wheelFrames_ > 1) {
    --wheelFrames_;
    // The lower limit keeps the two fingers from meeting or changing sides.
    wheelSpread_ = std::max(1.0f, wheelSpread_ + wheelStep_);
    input.MoveFinger(0, centre - engine::Vector2(wheelSpread_, 0));
    input.MoveFinger(1, centre + engine::Vector2(wheelSpread_, 0));
  } else if (wheelFrames_ == 1) {
    wheelFrames_ = 0;
    input.ReleaseFinger(0);
    input.ReleaseFinger(1);
  }
}

}  // namespace armod
