/*
 * Draws text labels over the view in each GUI pass, sized from the screen's height. Small lines
 * stack from one margin, each moving the next one on, while the legend is set against the opposite
 * margin when it is switched on. The line about pictures is worked out afresh from the AR session
 * and its trackers.
 */
#include "tools/ar-player/window_overlay.h"

#include <algorithm>

#include "platform/ar/ar_session.h"
#include "platform/ar/ar_system.h"
#include "platform/ar/image_target.h"
#include "platform/ar/image_tracker.h"
#include "platform/engine/engine.h"
#include "platform/ui/immediate_gui.h"
#include "tools/ar-player/player_window.h"

namespace armod {

std::string WindowOverlay::LookingLine(engine::Engine& engine) {
  const ar::ArSession* session = ar::ArSystem::Of(engine).ActiveSession();
  if (session == nullptr) return "";
  std::size_t pictures = 0;
  for (const ar::ImageTracker* tracker : engine.FindObjectsOfType<ar::ImageTracker>()) {
    for (const ar::ImageTarget* target : tracker->Targets()) {
      // One recognised picture is enough to silence the line, however many others are still
      // missing.
      if (target->IsTracked()) return "";
      ++pictures;
    }
  }
  if (pictures == 0) return "";
  return "looking for " + std::to_string(pictures) + (pictures == 1 ? " picture" : " pictures");
}

void WindowOverlay::OnGuiPass() {
  auto& gui = engine_.Service<ui::ImmediateGui>();
  const auto& screen = engine_.GetScreen();
  const auto width = static_cast<float>(screen.Width());
  const auto height = static_cast<float>(screen.Height());
  // Readable on a phone-sized screen drawn smaller in the window.
  ui::GuiStyle style;
  // A height of 1920 gives size 40; a height of 480 would give 10 and is raised to 14.
  style.fontSize = std::max(14, static_cast<int>(height / 48));
  style.backdrop = {0, 0, 0, 0.6f};
  const float line = ui::ImmediateGui::LineHeight(style.fontSize);
  const float margin = line / 2;
  float bottom = margin;
  const auto small = [&](const std::string& text) {
    gui.Label({margin, bottom, width - 2 * margin, line}, text, style);
    bottom += line + margin / 2;
  };
  small(legend_ ? "F1 or h: hide the keys" : "F1 or h: keys   Esc or q: quit");
  if (const std::string looking = LookingLine(engine_); !looking.empty()) small(looking);
  if (legend_) {
    const std::string keys = PlayerWindow::KeyLegend();
    const float lines = static_cast<float>(1 + std::count(keys.begin(), keys.end(), '\n'));
    ui::GuiStyle legend = style;
    legend.layout.wrap = true;
    legend.backdrop = {0, 0, 0, 0.75f};
    // Three line breaks make four lines and a label five lines tall, unless the space between the
    // margins is less.
    const float tall = std::min(height - 2 * margin, line * (lines + 1));
    gui.Label({margin, height - margin - tall, width - 2 * margin, tall}, keys, legend);
  }
}

}  // namespace armod
