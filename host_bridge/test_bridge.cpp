/*
 * Sends every report to the engine log through the base class's print and calls nothing else.
 */
#include "host_bridge/test_bridge.h"

void TestBridge::SaveToAlbom(const std::string& path) {
  // The path is logged as given, without the folder that AndroidBridge puts in front.
  print(engine_, "===== save file to albom: " + path);
}

void TestBridge::KavoStart() {
  print(engine_, "===== ZuKavoDidStartFinish");
}

void TestBridge::RecognizeSuccess(const std::string& name, std::int32_t isLocked) {
  print(engine_, "===== ZuKavoARDidRecognized: " + name + "is_locked " + std::to_string(isLocked));
}

void TestBridge::RecognizeLose() {
  print(engine_, "===== ZuKavoARRecognizeLoss");
}

void TestBridge::OnClickModel(const std::string& name) {
  print(engine_, "Zu3DModelDidTapped:" + name);
}

void TestBridge::OnModelLoadFinish(const std::string& name, std::int32_t errorCode) {
  print(engine_, "===== Zu3DModelLoadFinish:" + name + " " + std::to_string(errorCode));
}
