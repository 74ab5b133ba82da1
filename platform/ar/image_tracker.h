#pragma once
// Tracks the pictures of the image targets bound to it: shows a target's object while its picture is
// tracked, poses it on the picture, and hides it otherwise. In the Vision mode it recognises and follows
// the pictures in the device's camera picture; in the Oracle mode the device says where they are.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/ar/device.h"
#include "platform/engine/live_list.h"
#include "platform/engine/math.h"
#include "platform/engine/ref.h"
#include "platform/engine/script.h"

namespace vision {
class Tracker;
}

namespace ar {

class ImageTarget;

class ImageTracker : public engine::Script {
 public:
  // Pictures followed at once, at most.
  static constexpr int kMaxTrackedPictures = 20;

  ImageTracker();
  ~ImageTracker() override;

  // Targets bound to this tracker whose picture loaded.
  std::vector<ImageTarget*> Targets() const;

  // Where the target's picture was recognised in this frame's camera picture, in pixels with (0, 0) at the
  // image's top-left corner (corners in the order top-left, top-right, bottom-right, bottom-left of the
  // picture); absent when it was not, and always in the Oracle mode.
  std::optional<std::array<engine::Vector2, 4>> RecognisedCorners(const ImageTarget& target) const;

  // Called by the package once a frame: first for what the device should look for, then with this
  // frame's camera picture (none when the device has no camera yet).
  void AddQueries(std::vector<TargetQuery>& queries) const;
  void UpdateFromDevice(Device& device, const Image* cameraPicture);

 protected:
  void OnEnabled() override;
  void OnDisabled() override;

 private:
  friend class ImageTarget;
  void Add(ImageTarget& target);
  void Remove(ImageTarget& target);
  TargetQuery QueryOf(const ImageTarget& target) const;
  void UpdateFromOracle(Device& device);
  void UpdateFromPicture(Device& device, const Image* cameraPicture);
  // Brings the recogniser's pictures in line with the bound targets.
  void SyncPictures();

  engine::LiveList<ImageTarget> targets_;
  std::unique_ptr<vision::Tracker> vision_;
  // Recogniser ids of the targets, by target.
  struct Known {
    engine::Ref<ImageTarget> target;
    std::shared_ptr<const Target> picture;
  };
  std::map<int, Known> known_;
  std::map<const ImageTarget*, std::array<engine::Vector2, 4>> corners_;
  int nextId_ = 1;
};

}  // namespace ar
