#pragma once
// A loaded image target: the picture a tracker looks for, with its identity and physical size.

#include <memory>
#include <optional>
#include <string>

#include "platform/ar/image.h"
#include "platform/vision/features.h"

namespace engine {
class FileService;
}

namespace ar {

class Target {
 public:
  Target(std::string uniqueId, std::string name, Image picture, float scale);

  const std::string& UniqueId() const { return uniqueId_; }
  const std::string& Name() const { return name_; }
  // The picture's width in metres.
  float Scale() const { return scale_; }
  // Width divided by height of the picture; 0 once disposed.
  float AspectRatio() const;
  const Image& Picture() const { return *picture_; }
  // The same pixels, which never change and stay for whoever holds them after the target is disposed: for
  // work on other threads.
  const std::shared_ptr<const Image>& SharedPicture() const { return picture_; }
  // The picture's features for recognition, when they came with the target (from its data file).
  const std::shared_ptr<const vision::Features>& Features() const { return features_; }
  void SetFeatures(std::shared_ptr<const vision::Features> features) { features_ = std::move(features); }
  bool Disposed() const { return disposed_; }

  std::shared_ptr<Target> Copy() const;
  // Writes the target as a target data file; false (and nothing replaced) when it cannot be written.
  bool Save(engine::FileService& files, const std::string& path) const;
  // Releases the picture; the identity stays readable.
  void Dispose();

  // A new unique id: 32 hexadecimal digits.
  static std::string NewUniqueId();

 private:
  std::string uniqueId_;
  std::string name_;
  std::shared_ptr<const Image> picture_;
  float scale_;
  std::shared_ptr<const vision::Features> features_;
  bool disposed_ = false;
};

}  // namespace ar
