#pragma once
// The player's window: shows each drawn frame, scaled to fit, and turns the mouse and keys into what a
// phone's user and host would do. The left button is one finger; with Shift held a drag is a two-finger
// pinch and rotate about the window's centre; the wheel scrolls a list under the mouse and pinches elsewhere.
// Keys send host messages; the number keys show or hide the pictures of the content in order.

#include <memory>
#include <string>
#include <vector>

#include "app/include/armod/module.h"
#include "platform/engine/math.h"
#include "platform/render/gl_context.h"

struct GLFWwindow;

namespace armod {

class WindowOverlay;

class PlayerWindow {
 public:
  // The keys and what they do, for --help.
  static std::string KeyHelp();
  // The keys in short lines, for the legend over the view.
  static std::string KeyLegend();

  // Opens a window of the screen's size scaled to fit the display. Throws std::runtime_error naming the
  // cause when no window can be opened (no display, no GLES 3).
  PlayerWindow(int screenWidth, int screenHeight, std::vector<std::string> pictures);
  PlayerWindow(const PlayerWindow&) = delete;
  PlayerWindow& operator=(const PlayerWindow&) = delete;
  ~PlayerWindow();

  // The window's GL context, for the module's renderer.
  std::unique_ptr<render::GlContext> Context();
  // Shows the last frame and hands this frame's mouse and keys to the module. False once the window was
  // closed or the user quit (Esc, Q, Ctrl+Q).
  bool AfterFrame(Module& module);
  // Presses the key of this name (Escape, F1, q, h, s, c, r, p, 1-9) as the user would; it is handled
  // after the next frame. False for a name it does not know.
  bool PressKey(const std::string& name);
  // The user quit with a key.
  bool Quit() const { return quit_; }

 private:
  void HandleInput(Module& module);
  engine::Vector2 ToScreen(double x, double y) const;

  GLFWwindow* window_ = nullptr;
  WindowOverlay* overlay_ = nullptr;
  bool quit_ = false;
  int screenWidth_;
  int screenHeight_;
  std::vector<std::string> pictures_;
  std::vector<bool> shown_;
  bool fingerDown_ = false;
  bool pinching_ = false;
  int wheelFrames_ = 0;  // frames left of a pinch made by the wheel
  float wheelSpread_ = 0;
  float wheelStep_ = 0;
};

}  // namespace armod
