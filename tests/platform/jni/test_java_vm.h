#pragma once
// The test process's one Java VM (a process can start only one) and a fixture that attaches it to the
// test's engine on the Android platform and fails the test when the VM's checks complained.

#include <jni.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/engine_fixture.h"

namespace armod::testing {

// Started on first use with -Xcheck:jni and `classPath`; later calls return the same VM whatever they pass.
JavaVM* TestJavaVm(const std::string& classPath);
// What the VM printed (its -Xcheck:jni warnings among it) since the last call.
std::vector<std::string> TakeJvmMessages();

// Calls `static String <method>()` of `className` ("a/b/C" form) with raw JNI and returns its text.
std::string CallStaticString(JNIEnv& env, const char* className, const char* method);

class JvmEngineTest : public EngineTest {
 protected:
  // The classes of every test program, the host's call-out class among them.
  static constexpr const char* kAllClasses = ARMOD_TEST_CLASSES_ALL;
  // The same without the host's call-out class, for the missing-class cases.
  static constexpr const char* kClassesWithoutHost = ARMOD_TEST_CLASSES_WITHOUT_HOST;
  // An empty class path: no host class and no device build information, so the API level cannot be read.
  static constexpr const char* kNoClasses = ARMOD_TEST_CLASSES_NONE;

  explicit JvmEngineTest(const std::string& classPath = kAllClasses);
  void TearDown() override;

  JNIEnv& Env();
  JavaVM* Vm() const { return vm_; }

 private:
  JavaVM* vm_;
};

}  // namespace armod::testing
