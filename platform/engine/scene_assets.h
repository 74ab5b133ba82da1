#pragma once
// Keeps what a scene built in code hands its scripts for the scene's whole life: the templates they copy
// from, and the materials and pictures those templates and the scene's objects draw with. It goes with the
// object that holds it, so with the scene; what it keeps is freed in the reverse order it was taken.

#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/object.h"
#include "platform/engine/script.h"

namespace engine {

class SceneAssets : public Script {
 public:
  SceneAssets() = default;
  // A scene's holdings are its own: a copy of the holder would free them twice.
  SceneAssets(const SceneAssets&) = delete;
  ~SceneAssets() override;

  // Takes `object` for the scene's life; the reference stays valid as long as the holder lives.
  template <class T>
  T& Keep(std::unique_ptr<T> object) {
    T& kept = *object;
    kept_.push_back(std::move(object));
    return kept;
  }
  template <class T, class... Args>
  T& Make(Args&&... args) {
    return Keep(std::make_unique<T>(std::forward<Args>(args)...));
  }

  std::size_t Count() const { return kept_.size(); }

 private:
  std::vector<std::unique_ptr<Object>> kept_;
};

}  // namespace engine
