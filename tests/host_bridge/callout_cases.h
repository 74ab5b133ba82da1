/*
 * Pairs calls on NativeBridgeBase with the text each should produce, so several test programs can
 * replay the same calls against different bridges. A test walks Reports(), runs send on its
 * bridge, then compares the log or the Java record with the field for its platform. The
 * comparisons are exact, so a change to a bridge's wording has to be made here too.
 */
#pragma once
// The six reports with what each platform makes of them, shared by the call-out test programs.

#include <functional>
#include <string>
#include <vector>

#include "host_bridge/native_bridge_base.h"

namespace armod::testing {

// One call and its expected results. The label names the entry in failure messages, since the
// tests run the whole table in a loop.
struct Report {
  const char* label;
  // Takes the base class, so the same entry drives whichever bridge GetBridge returned.
  std::function<void(NativeBridgeBase&)> send;
  // Kept apart from androidLine because the wording differs in places: a tap on Engine gives
  // "Zu3DModelDidTapped:Engine" here and "===== Zu3DModelDidTapped: Engine" on Android.
  std::string otherPlatformLine;
  // For SaveToAlbom this holds the full path: the files directory followed by the argument. An
  // empty argument leaves the bare directory, with no slash at the end.
  std::string androidLine;
  // What the host's Java class records: method and arguments, strings quoted.
  std::string javaCall;
};

// The table is built on the first call and then shared, so references to its entries stay valid
// for the whole run. Entries must not depend on each other, because some tests send them one by
// one and others all in a row.
inline const std::vector<Report>& Reports() {
  static const std::vector<Report> reports = {
      {"SaveToAlbom", [](NativeBridgeBase& b) { b.SaveToAlbom("/Pic_2024.jpg"); },
       "===== save file to albom: /Pic_2024.jpg",
       "===== ZuSnapshotDidSavedToFile/storage/emulated/0/Android/data/com.mivo.tandril/files/Pic_2024.jpg",
       R"(ZuSnapshotDidSavedToFile("/storage/emulated/0/Android/data/com.mivo.tandril/files/Pic_2024.jpg"))"},
      {"SaveToAlbom empty", [](NativeBridgeBase& b) { b.SaveToAlbom(""); }, "===== save file to albom: ",
       "===== ZuSnapshotDidSavedToFile/storage/emulated/0/Android/data/com.mivo.tandril/files",
       R"(ZuSnapshotDidSavedToFile("/storage/emulated/0/Android/data/com.mivo.tandril/files"))"},
      {"KavoStart", [](NativeBridgeBase& b) { b.KavoStart(); }, "===== ZuKavoDidStartFinish",
       "===== ZuKavoDidStartFinish", "ZuKavoDidStartFinish()"},
      {"RecognizeSuccess locked", [](NativeBridgeBase& b) { b.RecognizeSuccess("Engine", 1); },
       "===== ZuKavoARDidRecognized: Engineis_locked 1", "===== ZuKavoARDidRecognized Engineis_locked 1",
       R"(ZuKavoARDidRecognized("Engine", 1))"},
      {"RecognizeSuccess unlocked", [](NativeBridgeBase& b) { b.RecognizeSuccess("Box", 0); },
       "===== ZuKavoARDidRecognized: Boxis_locked 0", "===== ZuKavoARDidRecognized Boxis_locked 0",
       R"(ZuKavoARDidRecognized("Box", 0))"},
      {"RecognizeLose", [](NativeBridgeBase& b) { b.RecognizeLose(); }, "===== ZuKavoARRecognizeLoss",
       "===== ZuKavoARRecognizeLoss", "ZuKavoARRecognizeLoss()"},
      {"OnClickModel", [](NativeBridgeBase& b) { b.OnClickModel("Engine"); }, "Zu3DModelDidTapped:Engine",
       "===== Zu3DModelDidTapped: Engine", R"(Zu3DModelDidTapped("Engine"))"},
      {"OnModelLoadFinish loaded", [](NativeBridgeBase& b) { b.OnModelLoadFinish("Engine", 0); },
       "===== Zu3DModelLoadFinish:Engine 0", "===== Zu3DModelLoadFinish: EngineerrorCode:0",
       R"(Zu3DModelLoadFinish("Engine", 0))"},
      {"OnModelLoadFinish failed", [](NativeBridgeBase& b) { b.OnModelLoadFinish("Engine", -1); },
       "===== Zu3DModelLoadFinish:Engine -1", "===== Zu3DModelLoadFinish: EngineerrorCode:-1",
       R"(Zu3DModelLoadFinish("Engine", -1))"},
      {"OnModelLoadFinish empty name", [](NativeBridgeBase& b) { b.OnModelLoadFinish("", -1); },
       "===== Zu3DModelLoadFinish: -1", "===== Zu3DModelLoadFinish: errorCode:-1",
       R"(Zu3DModelLoadFinish("", -1))"},
      {"OnClickModel with text outside ASCII",
       [](NativeBridgeBase& b) { b.OnClickModel("\u6a21\u578b \U0001F600"); },
       "Zu3DModelDidTapped:\u6a21\u578b \U0001F600", "===== Zu3DModelDidTapped: \u6a21\u578b \U0001F600",
       "Zu3DModelDidTapped(\"\u6a21\u578b \U0001F600\")"},
  };
  return reports;
}

}  // namespace armod::testing
