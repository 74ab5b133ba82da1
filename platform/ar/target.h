#pragma once
// A loaded image target: the picture a tracker looks for, with its identity and physical size.

#include <memory>
#include <optional>
#include <string>

#include "platform/ar/image.h"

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
  const Image& Picture() const { return picture_; }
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
  Image picture_;
  float scale_;
  bool disposed_ = false;
};

}  // namespace ar
