#pragma once
// The module's image target: it stands for one model and tells the bridge when its picture is recognised
// (with the model's locked flag) and when it is lost.

#include <string>

#include "platform/ar/image_target.h"

class ModelImageTarget : public ar::ImageTarget {
 public:
  std::string modelName;
  bool isLock = false;
  // The next hide is the package's hiding at start, which is no loss.
  bool isInit = true;

  template <class V>
  void Fields(V& v) {
    ImageTarget::Fields(v);
    v("modelName", modelName);
    v("isLock", isLock);
    v("isInit", isInit);
  }

 protected:
  void OnTargetShown() override;
  void OnTargetHidden() override;
};
