/*
 * Checks which call-outs GetBridge picks for each platform and what they write to the engine's log
 * when there is no Java VM. The platform is set first, because GetBridge chooses by it. Then every
 * entry of the shared report table is sent through the base class and compared with the line the
 * table expects, so a new entry in the table is covered here too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_bridge/android_bridge.h"
#include "host_bridge/ios_bridge.h"
#include "host_bridge/native_bridge_base.h"
#include "host_bridge/native_message_bridge.h"
#include "host_bridge/test_bridge.h"
#include "platform/engine/engine.h"
#include "platform/jni/java_error.h"
#include "tests/host_bridge/callout_cases.h"
#include "tests/support/engine_fixture.h"

namespace {

using armod::testing::EngineTest;
using armod::testing::Report;
using armod::testing::Reports;

class CallOutsTest : public EngineTest {};

TEST_F(CallOutsTest, OtherPlatformsGetATestBridgeThatWritesOneLinePerReport) {
  for (const auto platform : {engine::RuntimePlatform::LinuxPlayer, engine::RuntimePlatform::LinuxEditor,
                              engine::RuntimePlatform::WindowsPlayer, engine::RuntimePlatform::WindowsEditor,
                              engine::RuntimePlatform::OSXPlayer, engine::RuntimePlatform::OSXEditor}) {
    Engine().Platform().SetPlatform(platform);
    const std::unique_ptr<NativeBridgeBase> callOuts = NativeMessageBridge::GetBridge(Engine());
    ASSERT_NE(dynamic_cast<TestBridge*>(callOuts.get()), nullptr) << engine::PlatformInfo::Name(platform);
    for (const Report& report : Reports()) {
      // Cleared before each report, so the size of 1 counts this report's line alone.
      ClearLogged();
      report.send(*callOuts);
      ASSERT_EQ(Logged().size(), 1u) << report.label;
      EXPECT_EQ(Logged()[0].level, engine::LogLevel::Info) << report.label;
      EXPECT_EQ(Logged()[0].text, report.otherPlatformLine)
          << report.label << " on " << engine::PlatformInfo::Name(platform);
    }
  }
}

TEST_F(CallOutsTest, IosGetsABridgeThatStaysSilent) {
  Engine().Platform().SetPlatform(engine::RuntimePlatform::IPhonePlayer);
  const std::unique_ptr<NativeBridgeBase> callOuts = NativeMessageBridge::GetBridge(Engine());
  ASSERT_NE(dynamic_cast<IosBridge*>(callOuts.get()), nullptr);
  for (const Report& report : Reports()) {
    EXPECT_NO_THROW(report.send(*callOuts)) << report.label;
  }
  // Checked once after all reports: a log line from any of them would show here.
  EXPECT_TRUE(Logged().empty());
}

TEST_F(CallOutsTest, AndroidWithoutAVmLogsTheLineThenSaysSo) {
  Engine().Platform().SetPlatform(engine::RuntimePlatform::Android);
  const std::unique_ptr<NativeBridgeBase> callOuts = NativeMessageBridge::GetBridge(Engine());
  ASSERT_NE(dynamic_cast<AndroidBridge*>(callOuts.get()), nullptr);
  for (const Report& report : Reports()) {
    ClearLogged();
    try {
      report.send(*callOuts);
      // Reached only if the report did not throw. It records a failure and lets the loop go on to
      // the remaining reports.
      ADD_FAILURE() << report.label << ": no error without a VM";
    } catch (const jni::JavaError& error) {
      EXPECT_STREQ(error.what(), "no Java VM attached") << report.label;
    }
    // Checked after the exception was caught, which shows that the line was written before the
    // failing call to Java.
    EXPECT_EQ(LoggedTexts(), std::vector<std::string>{report.androidLine}) << report.label;
  }
}

TEST_F(CallOutsTest, PrintWritesToTheGivenEngineAtInformationLevel) {
  engine::Engine other;
  NativeBridgeBase::print(Engine(), "=====one");
  NativeBridgeBase::print(other, "=====elsewhere");
  // One line, not two: what was printed to the other engine must not turn up in this one's log.
  ASSERT_EQ(Logged().size(), 1u);
  EXPECT_EQ(Logged()[0].text, "=====one");
  EXPECT_EQ(Logged()[0].level, engine::LogLevel::Info);
}

}  // namespace
