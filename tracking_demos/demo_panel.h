#pragma once
// What the tracking demos share: the status panel's lines, the two center-mode switches, the one-finger
// touch filter and the lookup of package parts under the session. A part a scene lacks reads as "-".

#include <string>
#include <string_view>
#include <vector>

#include "platform/ar/ar_session.h"
#include "platform/engine/engine.h"
#include "platform/engine/input.h"
#include "platform/engine/scene_object.h"

namespace ar {
class ImageTarget;
class MotionTrackingCamera;
}  // namespace ar

namespace tracking_demos {

inline constexpr std::string_view kMissing = "-";

// The first T on the session's object or below it; none without a session.
template <class T>
T* FindUnderSession(const ar::ArSession* session) {
  return session ? session->Owner().GetComponentInChildren<T>(true) : nullptr;
}

// The image target on the scene object named "ImageTarget", if there is one.
ar::ImageTarget* FindNamecard(engine::Engine& engine);

// "VIO Device Type: " and the device type's name.
std::string DeviceTypeLine(const ar::MotionTrackingCamera* camera);
// "Tracking Status: " and the world root's tracking status.
std::string TrackingStatusLine(const ar::ArSession* session);
// "CenterMode: " and the session's center mode.
std::string CenterModeLine(const ar::ArSession* session);
// A count in decimal, or "-" when it cannot be read.
std::string CountText(const void* source, std::size_t count);

// The lines joined by the platform's line break, with none after the last.
std::string JoinLines(engine::Engine& engine, const std::vector<std::string>& lines);

// Steps the center mode until it is camera or world root: the switch toggles between the two.
void SwitchCameraOrWorldRoot(ar::ArSession* session);
// Steps the center mode once, skipping external control; the specific target is the name card.
void SwitchSkippingExternalControl(ar::ArSession* session, ar::ImageTarget* namecard);

// The one finger on the screen when exactly one touches it and not over a UI element; none otherwise.
const engine::Touch* SingleTouchOffUi(engine::Engine& engine);
// A screen point in pixels as fractions of the screen's width and height.
engine::Vector2 NormalisedScreenPoint(engine::Engine& engine, engine::Vector2 pixels);

}  // namespace tracking_demos
