/*
 * Holds a target's lifetime operations: copying, saving, disposal and making ids.
 */
#include "platform/ar/target.h"

#include <random>

#include "platform/ar/target_file.h"
#include "platform/engine/file_service.h"

namespace ar {

Target::Target(std::string uniqueId, std::string name, Image picture, float scale)
    : uniqueId_(std::move(uniqueId)),
      name_(std::move(name)),
      picture_(std::make_shared<const Image>(std::move(picture))),
      scale_(scale) {}

float Target::AspectRatio() const {
  if (picture_->Height() == 0) return 0;
  return static_cast<float>(picture_->Width()) / static_cast<float>(picture_->Height());
}

std::shared_ptr<Target> Target::Copy() const {
  // The copy shares the picture and features through their shared pointers, so disposing one
  // target leaves the other's intact.
  return std::make_shared<Target>(*this);
}

bool Target::Save(engine::FileService& files, const std::string& path) const {
  if (disposed_) return false;
  try {
    // Encoding finishes before the write begins, so a target that cannot be encoded leaves the
    // file untouched.
    files.WriteAllBytes(path, EncodeTargetFile(*this));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void Target::Dispose() {
  disposed_ = true;
  // An empty image instead of null, because Picture() dereferences the pointer unchecked.
  picture_ = std::make_shared<const Image>();
  features_.reset();
}

std::string Target::NewUniqueId() {
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 8; ++i) {
    std::uint32_t bits = random();
    // Each of the 8 draws gives 4 digits from its low 16 bits, lowest first: 0x2f yields "f200".
    for (int j = 0; j < 4; ++j) {
      id += kHex[bits & 0xF];
      bits >>= 4;
    }
  }
  return id;
}

}  // namespace ar
