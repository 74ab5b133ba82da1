/*
 * Builds the demos' status texts, steps the session's center mode and filters touches, with free
 * functions that keep no state of their own. The line functions accept null and write kMissing for
 * the value, so a panel still works when a scene lacks a part. The two switches change the session
 * in place, calling NextMode until the mode is one they allow.
 */
#include "tracking_demos/demo_panel.h"

#include "platform/ar/ar_types.h"
#include "platform/ar/image_target.h"
#include "platform/ar/motion_tracking_camera.h"
#include "platform/ui/ui_service.h"

namespace tracking_demos {

namespace {
// NextMode wraps at this count, so mode 4 is followed by 0. It must match the enum, whose values
// have to run from 0 without gaps.
constexpr int kCenterModeCount = 5;

ar::CenterMode NextMode(ar::CenterMode mode) {
  return static_cast<ar::CenterMode>((static_cast<int>(mode) + 1) % kCenterModeCount);
}
}  // namespace

ar::ImageTarget* FindNamecard(engine::Engine& engine) {
  engine::SceneObject* object = engine.Find("ImageTarget");
  return object ? object->GetComponent<ar::ImageTarget>() : nullptr;
}

std::string DeviceTypeLine(const ar::MotionTrackingCamera* camera) {
  std::string line = "VIO Device Type: ";
  // A camera that has no device reads the same as no camera.
  if (camera && camera->Device()) return line.append(ar::Name(camera->Device()->type));
  return line.append(kMissing);
}

std::string TrackingStatusLine(const ar::ArSession* session) {
  std::string line = "Tracking Status: ";
  if (session && session->worldRoot) return line.append(ar::Name(session->worldRoot->Status()));
  return line.append(kMissing);
}

std::string CenterModeLine(const ar::ArSession* session) {
  std::string line = "CenterMode: ";
  return line.append(session ? ar::Name(session->centerMode) : kMissing);
}

// The source is only tested for null, which tells a real count of 0 from one that is not
// available.
std::string CountText(const void* source, std::size_t count) {
  return source ? std::to_string(count) : std::string(kMissing);
}

std::string JoinLines(engine::Engine& engine, const std::vector<std::string>& lines) {
  const std::string_view lineBreak = engine.Platform().LineBreak();
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The break goes before every line but the first, so an empty string among the lines shows as
    // a blank line.
    if (i > 0) text.append(lineBreak);
    text.append(lines[i]);
  }
  return text;
}

void SwitchCameraOrWorldRoot(ar::ArSession* session) {
  if (!session) return;
  // Steps before testing, so a session already in one of the two modes moves on to the other.
  do {
    session->centerMode = NextMode(session->centerMode);
  } while (session->centerMode != ar::CenterMode::Camera && session->centerMode != ar::CenterMode::WorldRoot);
}

void SwitchSkippingExternalControl(ar::ArSession* session, ar::ImageTarget* namecard) {
  if (!session) return;
  do {
    session->centerMode = NextMode(session->centerMode);
    // Set during the step, so the target is in place when the loop ends on this mode. A null name
    // card is assigned too.
    if (session->centerMode == ar::CenterMode::SpecificTarget) session->centerTarget = namecard;
  } while (session->centerMode == ar::CenterMode::ExternalControl);
}

const engine::Touch* SingleTouchOffUi(engine::Engine& engine) {
  const engine::Input& input = engine.GetInput();
  if (input.TouchCount() != 1) return nullptr;
  const engine::Touch& touch = input.GetTouch(0);
  if (engine.Service<ui::UiService>().IsPointerOverUI(touch.fingerId)) return nullptr;
  return &touch;
}

engine::Vector2 NormalisedScreenPoint(engine::Engine& engine, engine::Vector2 pixels) {
  const engine::Screen& screen = engine.GetScreen();
  // Pixel x 540 on a screen 1080 wide gives 0.5. Points outside the screen are not clamped.
  return {pixels.x / static_cast<float>(screen.Width()), pixels.y / static_cast<float>(screen.Height())};
}

}  // namespace tracking_demos
