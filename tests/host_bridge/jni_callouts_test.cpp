/*
 * Sends the Android call-outs to a real Java VM, where a test class records each call and can be
 * told to throw from a named method. The tests compare two records, the engine's log and the calls
 * taken from Java, to check the order of log line and call, the passing on of Java exceptions and
 * the release of references. Both records carry over between steps until they are cleared or
 * taken.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host_bridge/android_bridge.h"
#include "host_bridge/native_bridge_base.h"
#include "host_bridge/native_message_bridge.h"
#include "platform/engine/engine.h"
#include "platform/engine/script.h"
#include "platform/jni/java_class.h"
#include "platform/jni/java_error.h"
#include "tests/host_bridge/callout_cases.h"
#include "tests/platform/jni/test_java_vm.h"

namespace {

using armod::testing::CallStaticString;
using armod::testing::JvmEngineTest;
using armod::testing::Report;
using armod::testing::Reports;

class AndroidCallOutsTest : public JvmEngineTest {
 protected:
  // The base fixture must have set the platform by now, since GetBridge chooses by it; SetUp
  // checks that the choice was the Android bridge.
  AndroidCallOutsTest() : callOuts_(NativeMessageBridge::GetBridge(Engine())) {}

  void SetUp() override {
    ASSERT_NE(dynamic_cast<AndroidBridge*>(callOuts_.get()), nullptr);
    // The result is dropped on purpose: calls recorded before this test must not count in it.
    TakeHostCalls();
  }
  void TearDown() override {
    // The Java class keeps its state in statics, which outlive the test, so a method left failing
    // would break the next one. It has to run before the base tears down, as the call still uses
    // the engine.
    FailOn("");
    JvmEngineTest::TearDown();
  }

  NativeBridgeBase& CallOuts() { return *callOuts_; }
  std::string TakeHostCalls() {
    return CallStaticString(Env(), "com/vopral/dunmesh/ConnectKavoToAndroid", "takeCalls");
  }
  void FailOn(const std::string& method) {
    jni::CallStaticVoid(Engine(), AndroidBridge::kJavaClass, "failOn", {method});
  }

 private:
  std::unique_ptr<NativeBridgeBase> callOuts_;
};

TEST_F(AndroidCallOutsTest, EachReportLogsItsLineThenCallsItsJavaMethod) {
  for (const Report& report : Reports()) {
    ClearLogged();
    report.send(CallOuts());
    EXPECT_EQ(LoggedTexts(), std::vector<std::string>{report.androidLine}) << report.label;
    EXPECT_EQ(TakeHostCalls(), report.javaCall) << report.label;
  }
}

TEST_F(AndroidCallOutsTest, ReportsReachJavaInTheOrderSent) {
  std::string expected;
  for (const Report& report : Reports()) {
    report.send(CallOuts());
    // Calls are recorded one per line, with no line break before the first: "a", then "a\nb".
    expected += (expected.empty() ? "" : "\n") + report.javaCall;
  }
  EXPECT_EQ(TakeHostCalls(), expected);
}

TEST_F(AndroidCallOutsTest, AThrowingJavaMethodReachesTheCallerAsAnError) {
  for (const Report& report : Reports()) {
    // Cuts the name off before the arguments: "ZuKavoARRecognizeLoss()" gives
    // "ZuKavoARRecognizeLoss".
    const std::string method = report.javaCall.substr(0, report.javaCall.find('('));
    FailOn(method);
    ClearLogged();
    try {
      report.send(CallOuts());
      ADD_FAILURE() << report.label << ": the Java exception was swallowed";
    } catch (const jni::JavaError& error) {
      EXPECT_EQ(std::string(error.what()), "jni: com.vopral.dunmesh.ConnectKavoToAndroid." + method +
                                               " threw java.lang.IllegalStateException: host refused " +
                                               method)
          << report.label;
    }
    EXPECT_EQ(LoggedTexts(), std::vector<std::string>{report.androidLine}) << report.label;
    EXPECT_EQ(TakeHostCalls(), report.javaCall) << report.label << ": the call reached Java before it threw";
  }
  // Nothing is left pending: the next report goes through.
  FailOn("");
  CallOuts().RecognizeLose();
  EXPECT_EQ(TakeHostCalls(), "ZuKavoARRecognizeLoss()");
}

// Taps a model the way the tap handler does: from inside an engine callback.
class TapsModel : public engine::Script {
 public:
  NativeBridgeBase* callOuts = nullptr;

 protected:
  // Lets the exception escape, so it is left to the engine to catch it.
  void OnFrame() override { callOuts->OnClickModel("Engine"); }
};

TEST_F(AndroidCallOutsTest, AThrowingJavaMethodInAnEngineCallbackIsLoggedAsAnError) {
  FailOn("Zu3DModelDidTapped");
  auto* tapper = Engine().CreateObject("Tapper").AddComponent<TapsModel>();
  // Must be set before the first step, because OnFrame uses the pointer without checking it.
  tapper->callOuts = &CallOuts();
  StepFrames();
  ASSERT_EQ(Logged().size(), 2u);
  EXPECT_EQ(Logged()[0].level, engine::LogLevel::Info);
  EXPECT_EQ(Logged()[0].text, "===== Zu3DModelDidTapped: Engine");
  EXPECT_EQ(Logged()[1].level, engine::LogLevel::Error);
  // The Java message may stand in the text or in the stack trace, so both are searched as one
  // string.
  const std::string all = Logged()[1].text + "\n" + Logged()[1].stackTrace;
  EXPECT_NE(all.find("com.vopral.dunmesh.ConnectKavoToAndroid.Zu3DModelDidTapped threw "
                     "java.lang.IllegalStateException: host refused Zu3DModelDidTapped"),
            std::string::npos)
      << all;
  // The frame went on, and the next frame calls again.
  FailOn("");
  ClearLogged();
  StepFrames();
  EXPECT_EQ(LoggedTexts(), std::vector<std::string>{"===== Zu3DModelDidTapped: Engine"});
  // The calls were not taken between the frames, so both are listed: the one that threw and the
  // one that went through.
  EXPECT_EQ(TakeHostCalls(), "Zu3DModelDidTapped(\"Engine\")\nZu3DModelDidTapped(\"Engine\")");
  // The script holds a plain pointer to call-outs that the fixture destroys before its engine, so
  // it is removed while they still exist.
  Engine().Destroy(tapper->Owner());
  StepFrames();
}

TEST_F(AndroidCallOutsTest, TextThatIsNotUtf8IsRefusedAfterTheLogLine) {
  ClearLogged();
  // The byte 0xFF cannot occur in UTF-8. The text is logged as it is and refused on the way to
  // Java.
  EXPECT_THAT([&] { CallOuts().OnClickModel("bad\xFF"); },
              ::testing::ThrowsMessage<jni::JavaError>(::testing::HasSubstr("text is not valid UTF-8")));
  EXPECT_EQ(LoggedTexts(), std::vector<std::string>{"===== Zu3DModelDidTapped: bad\xFF"});
  EXPECT_EQ(TakeHostCalls(), "");
}

TEST_F(AndroidCallOutsTest, ManyReportsHoldNoJavaReferences) {
  // -Xcheck:jni warns when local references pile up; the fixture fails the test on any warning.
  for (int i = 0; i < 500; ++i) {
    for (const Report& report : Reports()) report.send(CallOuts());
    // Taking the calls in each round keeps the Java record from growing over all 500.
    TakeHostCalls();
  }
}

}  // namespace
