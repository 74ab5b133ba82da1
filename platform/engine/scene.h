#pragma once
// A loaded scene: its place in the build list and the root objects it owns.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/task.h"

namespace engine {

class Engine;
class SceneObject;

class Scene {
 public:
  Scene(int buildIndex, std::string name) : buildIndex_(buildIndex), name_(std::move(name)) {}
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  ~Scene();

  // -1 for scenes that are not in the build list (the start-up scene, the kept objects).
  int BuildIndex() const { return buildIndex_; }
  const std::string& Name() const { return name_; }
  const std::vector<std::unique_ptr<SceneObject>>& Roots() const { return roots_; }
  // While its build function runs the scene's objects get no callbacks; they come once it is built.
  bool Building() const { return building_; }

 private:
  friend class Engine;
  friend class Transform;
  int buildIndex_;
  std::string name_;
  std::vector<std::unique_ptr<SceneObject>> roots_;
  bool building_ = false;
};

// Builds a scene's objects in code.
using SceneBuilder = std::function<void(Engine&, Scene&)>;

// An asynchronous scene load: done once the new scene is built, at the start of a later frame.
class SceneLoad : public Waitable {
 public:
  bool IsDone() const override { return done; }
  bool done = false;
  int buildIndex = -1;
};

}  // namespace engine
