#pragma once
// Tracks the pictures of the image targets bound to it: shows a target's object while its picture is
// tracked, poses it on the picture, and hides it otherwise.

#include <vector>

#include "platform/engine/ref.h"
#include "platform/engine/script.h"

namespace ar {

class Device;
class ImageTarget;

class ImageTracker : public engine::Script {
 public:
  // Targets bound to this tracker whose picture loaded.
  std::vector<ImageTarget*> Targets() const;

  // Called by the package once a frame.
  void UpdateFromDevice(Device& device);

 protected:
  void OnEnabled() override;
  void OnDisabled() override;

 private:
  friend class ImageTarget;
  void Add(ImageTarget& target);
  void Remove(ImageTarget& target);

  std::vector<engine::Ref<ImageTarget>> targets_;
};

}  // namespace ar
