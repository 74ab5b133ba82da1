#include "capture/camera_state_controller.h"

#include "host_bridge/native_message_bridge.h"

void CameraStateController::OnAfterRender(engine::Camera&) {
  if (!isFirstRender2) return;
  NativeMessageBridge* bridge = NativeMessageBridge::Its();
  if (!bridge) return;
  bridge->UStart();
  isFirstRender2 = false;
}
