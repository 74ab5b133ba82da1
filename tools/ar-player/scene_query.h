#pragma once
// What the player reads from the running scenes, as a person looking at the screen would: the objects a
// path names, whether they are shown, their texts, where they are on screen, and an inspection record.

#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/media/video_player.h"
#include "tools/ar-player/player_grammar.h"

namespace armod {

// Every object the path matches, in hierarchy order of the loaded scenes and then the kept objects,
// inactive ones included; the first is the path's match.
std::vector<engine::SceneObject*> FindAll(const engine::Engine& engine, const ScenePath& path);

// Active in the hierarchy, and drawn: a UI graphic on it is visible under an enabled canvas, a mesh
// renderer on it is enabled.
bool IsShown(const engine::SceneObject& object);

// Its own UI text, else an input field's text, else the first UI text below it.
std::optional<std::string> UiTextOf(const engine::SceneObject& object);

// The centre of a UI element's rectangle, or a scene object's position projected by the main camera;
// none with the reason when there is no such point.
struct ScreenPosition {
  std::optional<engine::Vector2> pixels;
  std::string problem;
};
ScreenPosition ScreenPositionOf(engine::Engine& engine, const engine::SceneObject& object);

// "idle", "playing" or "paused".
const char* VideoStateName(media::VideoRequest request);

// A JSON string; bytes that are not UTF-8 are shown replaced.
std::string JsonQuoted(const std::string& text);

// One JSON line describing the path's first match (see the player's inspect command).
std::string InspectRecord(engine::Engine& engine, int line, int frame, const ScenePath& path);

}  // namespace armod
