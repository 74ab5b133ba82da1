/*
 * Logs each report and then calls the matching static method of the host's Java class. Logging
 * comes first, so the line stands in the log even when the Java call throws.
 */
#include "host_bridge/android_bridge.h"

#include "platform/jni/java_class.h"

void AndroidBridge::SaveToAlbom(const std::string& path) {
  // Joined without a separator, so the path has to bring its own leading slash: "/a.png" becomes
  // kAppFilesFolder followed by "/a.png".
  const std::string file = kAppFilesFolder + path;
  print(engine_, "===== ZuSnapshotDidSavedToFile" + file);
  jni::CallStaticVoid(engine_, kJavaClass, "ZuSnapshotDidSavedToFile", {file});
}

void AndroidBridge::KavoStart() {
  print(engine_, "===== ZuKavoDidStartFinish");
  jni::CallStaticVoid(engine_, kJavaClass, "ZuKavoDidStartFinish");
}

void AndroidBridge::RecognizeSuccess(const std::string& name, std::int32_t isLocked) {
  print(engine_, "===== ZuKavoARDidRecognized " + name + "is_locked " + std::to_string(isLocked));
  // The flag crosses as an integer, 1 or 0, after the name.
  jni::CallStaticVoid(engine_, kJavaClass, "ZuKavoARDidRecognized", {name, isLocked});
}

void AndroidBridge::RecognizeLose() {
  print(engine_, "===== ZuKavoARRecognizeLoss");
  jni::CallStaticVoid(engine_, kJavaClass, "ZuKavoARRecognizeLoss");
}

void AndroidBridge::OnClickModel(const std::string& name) {
  print(engine_, "===== Zu3DModelDidTapped: " + name);
  jni::CallStaticVoid(engine_, kJavaClass, "Zu3DModelDidTapped", {name});
}

void AndroidBridge::OnModelLoadFinish(const std::string& name, std::int32_t errorCode) {
  print(engine_, "===== Zu3DModelLoadFinish: " + name + "errorCode:" + std::to_string(errorCode));
  jni::CallStaticVoid(engine_, kJavaClass, "Zu3DModelLoadFinish", {name, errorCode});
}
