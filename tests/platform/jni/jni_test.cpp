/*
 * Drives static Java calls and static int field reads through the bridge against a real VM, and
 * checks either what the Java side recorded or the text of the raised JavaError. JniTest has the
 * VM attached to its engine; its tests make a bridge call and then fetch the probe's record over
 * raw JNI, so the check does not go through the call path under test. JniWithoutVmTest makes the
 * same calls on an engine with no VM attached. The VM and its Java statics outlive each test, so a
 * test that changes a static or leaves records behind has to tidy up.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/jni/android_api_level.h"
#include "platform/jni/java_class.h"
#include "platform/jni/java_error.h"
#include "platform/jni/java_string.h"
#include "platform/jni/java_vm_service.h"
#include "tests/platform/jni/test_java_vm.h"

namespace {

using armod::testing::CallStaticString;
using armod::testing::JvmEngineTest;

constexpr const char* kProbe = "armod.jnitest.Probe";

class JniTest : public JvmEngineTest {
 protected:
  // Raw JNI wants the class in slash form, unlike the dotted kProbe. Reading must also empty the
  // record, since the tests compare each reading with the calls made after the previous one.
  std::string TakeProbeCalls() { return CallStaticString(Env(), "armod/jnitest/Probe", "takeCalls"); }

  // Writes a Java static that later tests in the process see too, so a caller has to put the old
  // level back. The ASSERT leaves only this helper; the calling test goes on.
  void SetSdkInt(jint level) {
    jni::JavaClass version(Engine(), jni::kBuildVersionClass);
    const jfieldID field = Env().GetStaticFieldID(version.Handle(), "SDK_INT", "I");
    ASSERT_NE(field, nullptr);
    Env().SetStaticIntField(version.Handle(), field, level);
  }

  // Runs `call`, expects a JavaError, returns its message, and checks that no Java exception is left pending.
  template <class Call>
  std::string ErrorOf(Call call) {
    // Only JavaError is caught here. An exception of another type leaves the helper and fails the
    // test in gtest.
    try {
      call();
    } catch (const jni::JavaError& error) {
      EXPECT_FALSE(Env().ExceptionCheck()) << "a Java exception was left pending after: " << error.what();
      return error.what();
    }
    // Reached only when the call returned normally. An ASSERT cannot stand here because the
    // function returns a value.
    ADD_FAILURE() << "no JavaError was raised";
    return {};
  }
};

struct CallCase {
  const char* label;
  const char* method;
  std::vector<jni::JavaArgument> arguments;
  // A std::string rather than a C string, so that an expected record may hold a NUL.
  std::string recorded;
};

TEST_F(JniTest, StaticVoidCallsFindTheMethodBySignatureAndPassTheArguments) {
  // The overload rows differ only in the argument's type: "7" must reach the String version and 7
  // the int one. The NUL row gives its lengths because a plain literal would end at the NUL:
  // "text(" is 5 characters, a-NUL-b 3 and ")" 1, which makes 9.
  const std::vector<CallCase> cases = {
      {"no arguments", "nothing", {}, "nothing()"},
      {"one string", "text", {"plain"}, "text(plain)"},
      {"empty string", "text", {""}, "text()"},
      {"string and negative int", "textAndNumber", {"model", -1}, "textAndNumber(model, -1)"},
      {"overload taking a string", "pick", {"7"}, "pick(String 7)"},
      {"overload taking an int", "pick", {7}, "pick(int 7)"},
      {"accents and a character outside the BMP",
       "text",
       {"caf\u00e9 \U0001F600"},
       "text(caf\u00e9 \U0001F600)"},
      {"embedded NUL", "text", {std::string_view("a\0b", 3)}, std::string("text(a\0b)", 9)},
  };
  for (const CallCase& c : cases) {
    jni::CallStaticVoid(Engine(), kProbe, c.method, c.arguments);
    EXPECT_EQ(TakeProbeCalls(), c.recorded) << c.label;
  }
}

TEST_F(JniTest, SignatureFollowsTheArgumentTypes) {
  // Arguments stand between the parentheses in call order, and the closing V is the void return
  // type.
  EXPECT_EQ(jni::StaticVoidSignature({}), "()V");
  EXPECT_EQ(jni::StaticVoidSignature({"a", 1}), "(Ljava/lang/String;I)V");
  EXPECT_EQ(jni::StaticVoidSignature({1, "a"}), "(ILjava/lang/String;)V");
}

TEST_F(JniTest, JavaExceptionBecomesAnErrorNamingClassMethodAndException) {
  // The whole message can be compared because the probe itself throws this exception with a fixed
  // text; messages made by the VM are compared by their start only.
  const std::string message = ErrorOf([&] { jni::CallStaticVoid(Engine(), kProbe, "fail"); });
  EXPECT_EQ(message, "jni: armod.jnitest.Probe.fail threw java.lang.IllegalArgumentException: probe failure");
  // The VM is usable again at once.
  jni::CallStaticVoid(Engine(), kProbe, "nothing");
  EXPECT_EQ(TakeProbeCalls(), "nothing()");
}

TEST_F(JniTest, JavaErrorKeepsTheJavaExceptionApart) {
  try {
    jni::CallStaticVoid(Engine(), kProbe, "fail");
    // FAIL returns from the test instead of throwing, so the handler below does not see it.
    FAIL() << "no error";
  } catch (const jni::JavaError& error) {
    // Only the Java class and its message, without the "jni: ... threw" part that what() puts in
    // front.
    EXPECT_EQ(error.JavaException(), "java.lang.IllegalArgumentException: probe failure");
  }
}

TEST_F(JniTest, LookupFailuresNameWhatWasMissing) {
  struct Case {
    const char* label;
    std::function<void()> call;
    std::string message;
  };
  // Lookup goes by the full signature. The argument 5 asks for text(I)V, which does not match the
  // String version, and a method that returns a value does not match the final V. Both therefore
  // end as a missing method before Java code runs.
  const std::vector<Case> cases = {
      {"missing class", [&] { jni::CallStaticVoid(Engine(), "armod.jnitest.Missing", "nothing"); },
       "jni: Java class armod.jnitest.Missing not found (java.lang.NoClassDefFoundError: "
       "armod/jnitest/Missing)"},
      {"missing method", [&] { jni::CallStaticVoid(Engine(), kProbe, "absent"); },
       "jni: no static method armod.jnitest.Probe.absent()V (java.lang.NoSuchMethodError"},
      {"wrong argument types", [&] { jni::CallStaticVoid(Engine(), kProbe, "text", {5}); },
       "jni: no static method armod.jnitest.Probe.text(I)V (java.lang.NoSuchMethodError"},
      {"method that returns a value", [&] { jni::CallStaticVoid(Engine(), kProbe, "notVoid"); },
       "jni: no static method armod.jnitest.Probe.notVoid()V (java.lang.NoSuchMethodError"},
      {"missing field", [&] { jni::ReadStaticInt(Engine(), kProbe, "ABSENT"); },
       "jni: no static int field armod.jnitest.Probe.ABSENT (java.lang.NoSuchFieldError"},
      {"field that is not an int", [&] { jni::ReadStaticInt(Engine(), kProbe, "NOT_AN_INT"); },
       "jni: no static int field armod.jnitest.Probe.NOT_AN_INT (java.lang.NoSuchFieldError"},
  };
  // The Java exception's own wording after its class name varies between VMs.
  for (const Case& c : cases) {
    const std::string message = ErrorOf(c.call);
    EXPECT_TRUE(message.starts_with(c.message)) << c.label << ": " << message;
  }
}

// The first use of a class runs its initialiser. Once that has failed, Java answers later uses
// with NoClassDefFoundError instead, so no earlier test in the same process may touch this class.
TEST_F(JniTest, ClassWhoseInitialisationThrowsRaisesAnError) {
  const std::string message = ErrorOf([&] { jni::ReadStaticInt(Engine(), "armod.jnitest.Broken", "VALUE"); });
  EXPECT_TRUE(
      message.starts_with("jni: Java class armod.jnitest.Broken cannot be opened "
                          "(java.lang.ExceptionInInitializerError"))
      << message;
}

TEST_F(JniTest, BadNamesAndTextAreRefusedBeforeJavaSeesThem) {
  // The lengths 21 and 9 take in the NUL and the x behind it: 19 + 2 for the class and 7 + 2 for
  // the method. The message quotes the name only up to the NUL. In the last row C3 opens a
  // two-byte sequence, but 28 is no continuation byte; arguments are counted from 1.
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { jni::CallStaticVoid(Engine(), "", "nothing"); }, "jni: bad Java class name \"\""},
      {[&] { jni::CallStaticVoid(Engine(), "armod/jnitest/Probe", "nothing"); },
       "jni: bad Java class name \"armod/jnitest/Probe\""},
      {[&] { jni::CallStaticVoid(Engine(), std::string_view("armod.jnitest.Probe\0x", 21), "nothing"); },
       "jni: bad Java class name \"armod.jnitest.Probe\""},
      {[&] { jni::CallStaticVoid(Engine(), kProbe, std::string_view("nothing\0x", 9)); },
       "jni: bad Java method name \"nothing\""},
      {[&] {
         jni::CallStaticVoid(Engine(), kProbe, "textAndNumber", {"\xC3\x28", 1});
       },
       "jni: argument 1 of armod.jnitest.Probe.textAndNumber: jni: text is not valid UTF-8 and cannot become "
       "a "
       "Java string"},
  };
  for (const auto& [call, message] : cases) EXPECT_EQ(ErrorOf(call), message);
  EXPECT_EQ(TakeProbeCalls(), "") << "a refused call must not reach Java";
}

// Each round takes four ways out of the bridge: a finished call, a field read, a Java exception
// and a failed class lookup. A reference kept on one of them would pile up over 2000 rounds.
TEST_F(JniTest, ManyCallsReleaseEveryLocalReference) {
  // -Xcheck:jni warns once a thread holds more local references than it planned for; the fixture turns any
  // warning into a failure.
  for (int i = 0; i < 2000; ++i) {
    jni::CallStaticVoid(Engine(), kProbe, "textAndNumber", {"n", i});
    ASSERT_EQ(jni::ReadStaticInt(Engine(), kProbe, "VALUE"), 42);
    EXPECT_THAT(
        [&] { jni::CallStaticVoid(Engine(), kProbe, "fail"); },
        ::testing::ThrowsMessage<jni::JavaError>(::testing::HasSubstr(
            "jni: armod.jnitest.Probe.fail threw java.lang.IllegalArgumentException: probe failure")));
    EXPECT_THAT([&] { jni::CallStaticVoid(Engine(), "armod.jnitest.Missing", "nothing"); },
                ::testing::ThrowsMessage<jni::JavaError>(
                    ::testing::HasSubstr("jni: Java class armod.jnitest.Missing not found")));
  }
  // Drops the records of the loop, which would otherwise turn up in the next test's first reading.
  TakeProbeCalls();
}

TEST_F(JniTest, CallsWorkFromAThreadTheVmDidNotKnow) {
  std::string error;
  std::thread worker([&] {
    // An exception that escapes a thread's function ends the process, so the error is carried out
    // as text and looked at after the join.
    try {
      jni::CallStaticVoid(Engine(), kProbe, "text", {"from a worker"});
    } catch (const std::exception& e) {
      error = e.what();
    }
  });
  worker.join();
  EXPECT_EQ(error, "");
  EXPECT_EQ(TakeProbeCalls(), "text(from a worker)");
}

TEST_F(JniTest, ApiLevelIsReadFromTheDeviceAfreshEachTime) {
  EXPECT_EQ(jni::AndroidApiLevel(Engine()), 33);
  EXPECT_EQ(Engine().Platform().OsApiLevel(), 33) << "the engine's level follows the device";
  // The field changes under an engine that has already read 33, so a level remembered from the
  // first read would show here.
  SetSdkInt(28);
  EXPECT_EQ(jni::AndroidApiLevel(Engine()), 28);
  EXPECT_EQ(Engine().Platform().OsApiLevel(), 28);
  // Later tests in this process start from 33 again.
  SetSdkInt(33);
}

TEST_F(JniTest, ApiLevelIsZeroOffAndroidEvenWithAVm) {
  // The fixture has set Android and attached the VM. Only the platform changes, so a level read
  // without looking at the platform would still give 33.
  Engine().Platform().SetPlatform(engine::RuntimePlatform::IPhonePlayer);
  EXPECT_EQ(jni::AndroidApiLevel(Engine()), 0);
}

// The VM is attached engine by engine, so this engine has none even when an earlier test has
// started the process's VM.
class JniWithoutVmTest : public armod::testing::EngineTest {};

TEST_F(JniWithoutVmTest, CallsSayThatNoVmIsAttached) {
  // With the platform on Android, the missing VM is the one thing left to complain about.
  Engine().Platform().SetPlatform(engine::RuntimePlatform::Android);
  try {
    jni::CallStaticVoid(Engine(), kProbe, "nothing");
    FAIL() << "no error";
  } catch (const jni::JavaError& error) {
    EXPECT_STREQ(error.what(), "no Java VM attached");
  }
  EXPECT_THAT([&] { jni::ReadStaticInt(Engine(), jni::kBuildVersionClass, jni::kSdkIntField); },
              ::testing::ThrowsMessage<jni::JavaError>(::testing::HasSubstr("no Java VM attached")));
}

TEST_F(JniWithoutVmTest, ApiLevelStaysTheSimulatedOne) {
  Engine().Platform().SetPlatform(engine::RuntimePlatform::Android);
  EXPECT_EQ(jni::AndroidApiLevel(Engine()), engine::PlatformInfo::kDefaultAndroidApiLevel);
  Engine().Platform().SetOsApiLevel(28);
  EXPECT_EQ(jni::AndroidApiLevel(Engine()), 28);
  // The 28 set above is still stored, yet off Android the answer has to be 0.
  Engine().Platform().SetPlatform(engine::RuntimePlatform::LinuxPlayer);
  EXPECT_EQ(jni::AndroidApiLevel(Engine()), 0);
}

TEST(JavaString, ConversionRoundTripsAndRefusesMalformedUtf8) {
  // One character each of 1, 2, 3 and 4 UTF-8 bytes. The 10 bytes become 5 UTF-16 units, as the
  // last character needs the surrogate pair D83D DE00.
  const std::string text = "A\u00e9\u4e2d\U0001F600";
  const auto utf16 = jni::Utf8ToUtf16(text);
  ASSERT_TRUE(utf16);
  EXPECT_EQ(*utf16, u"A\u00e9\u4e2d\U0001F600");
  EXPECT_EQ(jni::Utf16ToUtf8(*utf16), text);
  // In order: a continuation byte alone, a sequence cut short, an overlong form of "/", an encoded
  // surrogate, a code point above 10FFFF, and a byte that UTF-8 does not use.
  for (const char* bad : {"\x80", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"}) {
    EXPECT_FALSE(jni::Utf8ToUtf16(bad)) << "accepted a malformed sequence";
  }
  // The way back does not refuse: a lone surrogate becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(jni::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
