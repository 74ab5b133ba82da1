#include "content/model_image_target.h"

#include "host_bridge/native_message_bridge.h"

void ModelImageTarget::OnTargetShown() {
  if (isInit) return;
  if (NativeMessageBridge* bridge = NativeMessageBridge::Its()) bridge->ReSucces(modelName, isLock ? 1 : 0);
}

void ModelImageTarget::OnTargetHidden() {
  if (isInit) {
    isInit = false;
    return;
  }
  if (NativeMessageBridge* bridge = NativeMessageBridge::Its()) bridge->ReLose();
}
