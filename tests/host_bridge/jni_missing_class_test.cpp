/*
 * Sends each call-out report through a bridge on a VM without the host class, and checks that the
 * Android log line is written and that a jni::JavaError naming the missing class then comes out.
 * The fixture picks the class path, the bridge is built from the engine, and the log is cleared
 * before each send, so a comparison sees one report's output alone.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host_bridge/android_bridge.h"
#include "host_bridge/native_bridge_base.h"
#include "host_bridge/native_message_bridge.h"
#include "platform/engine/engine.h"
#include "platform/jni/java_error.h"
#include "tests/host_bridge/callout_cases.h"
#include "tests/platform/jni/test_java_vm.h"

namespace {

using armod::testing::JvmEngineTest;
using armod::testing::Report;
using armod::testing::Reports;

// A VM whose class path lacks the host's call-out class, as in a host app that was built without it.
class MissingHostClassTest : public JvmEngineTest {
 protected:
  MissingHostClassTest() : JvmEngineTest(kClassesWithoutHost) {}
};

TEST_F(MissingHostClassTest, TheLogLineIsWrittenThenTheMissingClassIsRaised) {
  const std::unique_ptr<NativeBridgeBase> callOuts = NativeMessageBridge::GetBridge(Engine());
  ASSERT_NE(dynamic_cast<AndroidBridge*>(callOuts.get()), nullptr);
  // All rounds share one bridge and one VM, so state left behind by a failed send would show in a
  // later round.
  for (int round = 0; round < 200; ++round) {
    for (const Report& report : Reports()) {
      ClearLogged();
      try {
        report.send(*callOuts);
        ADD_FAILURE() << report.label << ": no error for a missing class";
      } catch (const jni::JavaError& error) {
        EXPECT_TRUE(std::string(error.what())
                        .starts_with("jni: Java class com.vopral.dunmesh.ConnectKavoToAndroid not found "
                                     "(java.lang.NoClassDefFoundError"))
            << report.label << ": " << error.what();
      }
      ASSERT_EQ(LoggedTexts(), std::vector<std::string>{report.androidLine}) << report.label;
      // JNI allows few calls while an exception is pending, so the next send needs this one's
      // exception cleared.
      ASSERT_FALSE(Env().ExceptionCheck()) << report.label << ": a Java exception was left pending";
    }
  }
}

}  // namespace
