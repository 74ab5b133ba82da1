/*
 * Starts the process's Java VM with its checks on, collects what it prints, and ties it to each
 * test's engine. Output runs from the VM's print hook into a shared list, which the fixture
 * empties when it is built and searches for warnings in TearDown, so a test answers only for its
 * own output. A raw JNI helper reads results from Java test classes.
 */
#include "tests/platform/jni/test_java_vm.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "platform/jni/java_string.h"
#include "platform/jni/java_vm_service.h"
#include "platform/jni/local_ref.h"

// The VM is never destroyed (a process can start only one) and keeps its own allocations to the end; under
// the leak checker those are the VM's, not the bridge's.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjvm.so\nleak:libjava.so\n";
}

namespace armod::testing {

namespace {

// The VM may print from threads of its own, so the list is touched only under this lock.
std::mutex gMessagesMutex;
std::vector<std::string> gMessages;

jint JNICALL CollectVmOutput(FILE* stream, const char* format, va_list arguments) {
  // A va_list can be walked only once, and the arguments are needed twice: for the buffer here and
  // for the real stream below.
  va_list copy;
  va_copy(copy, arguments);
  char buffer[2048];
  const int length = std::vsnprintf(buffer, sizeof buffer, format, copy);
  va_end(copy);
  {
    std::lock_guard lock(gMessagesMutex);
    // A formatting error gives a negative length and an empty text gives 0; neither is kept. Text
    // beyond 2047 characters is cut in the list but printed in full.
    if (length > 0) gMessages.emplace_back(buffer);
  }
  return std::vfprintf(stream, format, arguments);
}

JavaVM* StartVm(const std::string& classPath) {
  // The options point into this string, so it has to live until JNI_CreateJavaVM returns.
  std::string classPathOption = "-Djava.class.path=" + classPath;
  JavaVMOption options[] = {
      {const_cast<char*>("-Xcheck:jni"), nullptr},
      {classPathOption.data(), nullptr},
      // No shared performance files in /tmp, and leave the process's signals to the test runner.
      {const_cast<char*>("-XX:-UsePerfData"), nullptr},
      {const_cast<char*>("-Xrs"), nullptr},
      {const_cast<char*>("-Xmx64m"), nullptr},
      {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
      {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&CollectVmOutput)},
  };
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_6;
  args.nOptions = static_cast<jint>(std::size(options));
  args.options = options;
  // An option the VM does not know makes the start fail instead of being dropped quietly.
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  void* env = nullptr;
  if (JNI_CreateJavaVM(&vm, &env, &args) != JNI_OK) throw std::runtime_error("cannot start the test Java VM");
  return vm;
}

}  // namespace

JavaVM* TestJavaVm(const std::string& classPath) {
  // Initialised once, even with several threads calling. If StartVm throws, the variable stays
  // unset and the next call tries again.
  static JavaVM* vm = StartVm(classPath);
  return vm;
}

std::vector<std::string> TakeJvmMessages() {
  std::lock_guard lock(gMessagesMutex);
  return std::exchange(gMessages, {});
}

std::string CallStaticString(JNIEnv& env, const char* className, const char* method) {
  jni::LocalRef<jclass> cls(env, env.FindClass(className));
  if (!cls || env.ExceptionCheck()) {
    // A pending Java exception would make most further JNI calls invalid, so it is cleared before
    // the C++ one is thrown.
    env.ExceptionClear();
    throw std::runtime_error(std::string("test class missing: ") + className);
  }
  const jmethodID id = env.GetStaticMethodID(cls.Get(), method, "()Ljava/lang/String;");
  if (!id || env.ExceptionCheck()) {
    env.ExceptionClear();
    throw std::runtime_error(std::string("test method missing: ") + method);
  }
  jni::LocalRef<jstring> text(env, static_cast<jstring>(env.CallStaticObjectMethod(cls.Get(), id)));
  if (env.ExceptionCheck()) {
    env.ExceptionDescribe();
    env.ExceptionClear();
    throw std::runtime_error(std::string("test method threw: ") + method);
  }
  return jni::ToUtf8(env, text.Get());
}

JvmEngineTest::JvmEngineTest(const std::string& classPath) : vm_(TestJavaVm(classPath)) {
  // Throws away start-up output and whatever was printed since the last test's check.
  TakeJvmMessages();
  Engine().Platform().SetPlatform(engine::RuntimePlatform::Android);
  Engine().Service<jni::JavaVmService>().AttachVm(vm_);
}

void JvmEngineTest::TearDown() {
  // The VM prints described exceptions through the same hook; only its check warnings are complaints.
  for (const std::string& message : TakeJvmMessages()) {
    if (message.find("WARNING") != std::string::npos) ADD_FAILURE() << "the Java VM complained: " << message;
  }
  EngineTest::TearDown();
}

// Asked for afresh on each call because a JNIEnv belongs to one thread.
JNIEnv& JvmEngineTest::Env() {
  return Engine().Service<jni::JavaVmService>().Env();
}

}  // namespace armod::testing
