/*
 * Answers questions about the running scenes by reading their objects and components, and sets
 * nothing on them. A path is first resolved, part by part, into an ordered list of objects;
 * visibility, text and screen position are then worked out for one object at a time. The
 * inspection record resolves a path itself, takes the first match and writes what its components
 * say as one line of JSON. Nothing is kept between calls.
 */
#include "tools/ar-player/scene_query.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/ar/dense_spatial_map_builder.h"
#include "platform/engine/camera.h"
#include "platform/engine/float_text.h"
#include "platform/graphics/mesh_renderer.h"
#include "platform/ui/graphic.h"
#include "platform/ui/input_field.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/selectable.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"

namespace armod {

namespace {

bool HasUiText(const engine::SceneObject& object, const std::string& text) {
  for (const ui::Text* label : object.GetComponentsInChildren<ui::Text>(true)) {
    if (label->text == text) return true;
  }
  return false;
}

// Keeps the order in which objects were found, which decides the first match. Duplicates arise
// when matches are nested: with A above another A above B, both lead to the same B.
void AddOnce(std::vector<engine::SceneObject*>& list, engine::SceneObject* object) {
  if (std::find(list.begin(), list.end(), object) == list.end()) list.push_back(object);
}

// Small JSON writing with the engine's float text, which a general JSON library does not give for floats.
class JsonLine {
 public:
  JsonLine() { out_ = "{"; }
  // The opening brace alone is one character, so anything longer means a member is already written
  // and a comma is due. The key must be text that needs no escaping.
  void Key(const char* key) {
    if (out_.size() > 1) out_ += ',';
    out_ += '"';
    out_ += key;
    out_ += "\":";
  }
  void Number(const char* key, long long value) {
    Key(key);
    out_ += std::to_string(value);
  }
  void Bool(const char* key, bool value) {
    Key(key);
    out_ += value ? "true" : "false";
  }
  void String(const char* key, const std::string& value) {
    Key(key);
    out_ += JsonQuoted(value);
  }
  // JSON has no NaN or infinity, so such a value becomes null and the array keeps its length.
  void Floats(const char* key, std::initializer_list<float> values) {
    Key(key);
    out_ += '[';
    bool first = true;
    for (float v : values) {
      if (!first) out_ += ',';
      first = false;
      // -0 (as Euler angles come out) reads as 0 to whoever compares the numbers.
      out_ += std::isfinite(v) ? engine::FloatToText(v == 0 ? 0.0f : v) : "null";
    }
    out_ += ']';
  }
  void Raw(const char* key, const std::string& json) {
    Key(key);
    out_ += json;
  }
  std::string Finish() { return out_ + "}"; }

 private:
  std::string out_;
};

}  // namespace

// Without an indent, and with line breaks inside the text escaped, the result stays on a single
// line.
std::string JsonQuoted(const std::string& text) {
  // Scene texts may hold any bytes; bad UTF-8 is shown replaced rather than failing the line.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The first part is compared with object names at every depth, whatever its kind; each later part
// is looked up under the matches so far. An empty path, or a part that nothing fits, gives an
// empty list.
std::vector<engine::SceneObject*> FindAll(const engine::Engine& engine, const ScenePath& path) {
  std::vector<engine::SceneObject*> current;
  if (path.parts.empty()) return current;
  const std::string& first = path.parts.front().text;
  std::vector<engine::Scene*> scenes = engine.LoadedScenes();
  scenes.push_back(&engine.KeptScene());
  for (const engine::Scene* scene : scenes) {
    for (const auto& root : scene->Roots()) {
      root->VisitHierarchy(true, [&](const engine::SceneObject& o) {
        if (o.Name() == first) current.push_back(const_cast<engine::SceneObject*>(&o));
        return true;
      });
    }
  }
  for (std::size_t i = 1; i < path.parts.size() && !current.empty(); ++i) {
    const ScenePath::Part& part = path.parts[i];
    std::vector<engine::SceneObject*> next;
    for (engine::SceneObject* match : current) {
      switch (part.kind) {
        case ScenePath::Part::Kind::Name:
          // The walk includes the match itself, which must not count as lying below itself.
          match->VisitHierarchy(true, [&](const engine::SceneObject& o) {
            if (&o != match && o.Name() == part.text) AddOnce(next, const_cast<engine::SceneObject*>(&o));
            return true;
          });
          break;
        case ScenePath::Part::Kind::Child:
          // Children are counted from 1: with three children, child 3 is index 2 and child 4
          // passes this match over. The number must be at least 1, since the index is unsigned.
          if (static_cast<int>(match->Children().size()) >= part.child) {
            AddOnce(next, match->Children()[static_cast<std::size_t>(part.child - 1)].get());
          }
          break;
        case ScenePath::Part::Kind::Text:
          // The result is the direct child that has the text in its hierarchy, not the label
          // itself. The break ends the loop over children, so each match gives at most one.
          for (const auto& child : match->Children()) {
            if (HasUiText(*child, part.text)) {
              AddOnce(next, child.get());
              break;
            }
          }
          break;
      }
    }
    current = std::move(next);
  }
  return current;
}

// Each test can only rule the object out, so an active one with neither graphic nor mesh renderer
// counts as shown. The emptiness checks matter because none_of is true of an empty list.
bool IsShown(const engine::SceneObject& object) {
  if (!object.ActiveInHierarchy()) return false;
  const std::vector<ui::Graphic*> graphics = object.GetComponents<ui::Graphic>();
  if (!graphics.empty() &&
      std::none_of(graphics.begin(), graphics.end(), [](const ui::Graphic* g) { return g->IsVisible(); })) {
    return false;
  }
  const std::vector<graphics::MeshRenderer*> renderers = object.GetComponents<graphics::MeshRenderer>();
  if (!renderers.empty() && std::none_of(renderers.begin(), renderers.end(),
                                         [](const graphics::MeshRenderer* r) { return r->Enabled(); })) {
    return false;
  }
  return true;
}

// An empty label still answers with an empty string; nullopt means that none of the three lookups
// found a component.
std::optional<std::string> UiTextOf(const engine::SceneObject& object) {
  if (const auto* label = object.GetComponent<ui::Text>()) return label->text;
  if (const auto* field = object.GetComponent<ui::InputField>()) return field->GetText();
  if (const auto* below = object.GetComponentInChildren<ui::Text>(true)) return below->text;
  return std::nullopt;
}

// The result has either pixels or a problem. A UI element needs no camera, so it is dealt with
// first.
ScreenPosition ScreenPositionOf(engine::Engine& engine, const engine::SceneObject& object) {
  if (const auto* rect = object.GetComponent<ui::RectTransform>()) return {rect->ScreenRect().Center(), ""};
  const engine::Camera* camera = engine.MainCamera();
  if (camera == nullptr) return {std::nullopt, "there is no main camera to project it"};
  engine::Vector3 screen;
  try {
    screen = camera->WorldToScreenPoint(object.GetTransform().Position());
  } catch (const std::domain_error&) {
    return {std::nullopt, "it sits in the main camera's own plane"};
  }
  // Written as a negation so that a depth that is not a number is refused too.
  if (!(screen.z > 0)) return {std::nullopt, "it is behind the main camera"};
  return {engine::Vector2(screen.x, screen.y), ""};
}

const char* VideoStateName(media::VideoRequest request) {
  switch (request) {
    case media::VideoRequest::Play:
      return "playing";
    case media::VideoRequest::Pause:
      return "paused";
    case media::VideoRequest::Idle:
      break;
  }
  return "idle";
}

// The count is written even when nothing matches, and the record then ends there, as in
// {"line":3,"frame":10,"path":"Menu","count":0}. Keys that belong to a component appear only when
// the object has it.
std::string InspectRecord(engine::Engine& engine, int line, int frame, const ScenePath& path) {
  const std::vector<engine::SceneObject*> matches = FindAll(engine, path);
  JsonLine json;
  json.Number("line", line);
  json.Number("frame", frame);
  json.String("path", path.written);
  json.Number("count", static_cast<long long>(matches.size()));
  if (matches.empty()) return json.Finish();
  const engine::SceneObject& o = *matches.front();
  const engine::Transform& t = o.GetTransform();
  json.Bool("active", o.ActiveInHierarchy());
  json.Bool("activeSelf", o.ActiveSelf());
  const engine::Vector3 position = t.Position();
  const engine::Vector3 rotation = t.EulerAngles();
  const engine::Vector3 local = t.LocalPosition();
  const engine::Vector3 scale = t.LocalScale();
  json.Floats("position", {position.x, position.y, position.z});
  json.Floats("rotation", {rotation.x, rotation.y, rotation.z});
  json.Floats("localPosition", {local.x, local.y, local.z});
  json.Floats("scale", {scale.x, scale.y, scale.z});
  // Unlike UiTextOf, this does not search below the object.
  if (const auto* label = o.GetComponent<ui::Text>()) {
    json.String("text", label->text);
  } else if (const auto* field = o.GetComponent<ui::InputField>()) {
    json.String("text", field->GetText());
  }
  if (const auto* graphic = o.GetComponent<ui::Graphic>()) {
    const engine::Color c = graphic->color;
    json.Floats("colour", {c.r, c.g, c.b, c.a});
  }
  if (const auto* control = o.GetComponent<ui::Selectable>())
    json.Bool("interactable", control->Interactable());
  if (const auto* toggle = o.GetComponent<ui::Toggle>()) json.Bool("isOn", toggle->IsOn());
  if (const auto* renderer = o.GetComponent<graphics::MeshRenderer>())
    json.Bool("renderer", renderer->Enabled());
  if (const auto* video = o.GetComponent<media::VideoPlayer>()) {
    json.Raw("video", std::string("{\"state\":\"") + VideoStateName(video->LastRequest()) +
                          "\",\"url\":" + JsonQuoted(video->Url()) + "}");
  }
  if (const auto* builder = o.GetComponent<ar::DenseSpatialMapBuilder>()) {
    json.Number("blocks", static_cast<long long>(builder->MeshBlocks().size()));
    const engine::Color c = builder->MeshColor();
    json.Floats("meshColor", {c.r, c.g, c.b, c.a});
    json.Bool("renderMesh", builder->RenderMesh());
  }
  return json.Finish();
}

}  // namespace armod
