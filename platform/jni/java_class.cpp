/*
 * Opens a Java class through JNI and uses it to call static void methods or read static int
 * fields. Names are checked first, then looked up, and after each lookup or call the pending
 * exception is checked. A failure is cleared on the Java side and rethrown as a JavaError, so the
 * environment stays usable for the next call. The free functions at the end do all of this with a
 * temporary class handle.
 */
#include "platform/jni/java_class.h"

#include <algorithm>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/jni/java_error.h"
#include "platform/jni/java_string.h"
#include "platform/jni/java_vm_service.h"

namespace jni {

namespace {

// Describes and clears the pending exception and returns its toString() text. Must run before any other
// JNI call once an exception is pending.
std::string TakePendingException(JNIEnv& env) {
  // The reference is taken before the exception is cleared, so the throwable can still be asked
  // for its text afterwards.
  LocalRef<jthrowable> thrown(env, env.ExceptionOccurred());
  env.ExceptionDescribe();
  env.ExceptionClear();
  if (!thrown) return "unknown Java exception";
  LocalRef<jclass> throwableClass(env, env.GetObjectClass(thrown.Get()));
  const jmethodID toString = env.GetMethodID(throwableClass.Get(), "toString", "()Ljava/lang/String;");
  // A failure while fetching the text is cleared as well and replaced by a fixed text, so
  // reporting one exception never leaves another pending.
  if (!toString || env.ExceptionCheck()) {
    env.ExceptionClear();
    return "unknown Java exception";
  }
  LocalRef<jstring> text(env, static_cast<jstring>(env.CallObjectMethod(thrown.Get(), toString)));
  if (env.ExceptionCheck()) {
    env.ExceptionClear();
    return "unknown Java exception";
  }
  return ToUtf8(env, text.Get());
}

// Looks the service up rather than making it, so a call from another thread never changes the engine.
JNIEnv& EnvOf(engine::Engine& engine) {
  const JavaVmService* service = engine.FindService<JavaVmService>();
  if (!service) throw JavaError("no Java VM attached");
  return service->Env();
}

// Works with or without a pending exception: a lookup that merely returned null yields the plain
// message, with no Java text in the error.
[[noreturn]] void RaisePending(JNIEnv& env, const std::string& what) {
  std::string javaException = env.ExceptionCheck() ? TakePendingException(env) : std::string();
  throw JavaError(javaException.empty() ? what : what + " (" + javaException + ")", javaException);
}

// JNI takes NUL-terminated names, so a NUL inside would silently name something else.
void RequireName(std::string_view name, std::string_view kind) {
  if (name.empty() || name.find('\0') != std::string_view::npos) {
    throw JavaError("jni: bad Java " + std::string(kind) + " name \"" +
                    std::string(name.substr(0, name.find('\0'))) + "\"");
  }
}

}  // namespace

// Must agree with the jvalue member that CallStaticVoid fills for the same argument: l for a
// string, i for an int.
std::string_view JavaArgument::Signature() const {
  return std::holds_alternative<std::string>(value_) ? "Ljava/lang/String;" : "I";
}

std::string StaticVoidSignature(std::span<const JavaArgument> arguments) {
  std::string signature = "(";
  for (const JavaArgument& argument : arguments) signature += argument.Signature();
  signature += ")V";
  return signature;
}

JavaClass::JavaClass(JNIEnv& env, std::string_view name) : env_(&env), name_(name) {
  RequireName(name, "class");
  // Only the dotted form is accepted, so a class has one spelling here and in error messages.
  // "android.os.Build$VERSION" becomes "android/os/Build$VERSION" for FindClass, with the "$"
  // kept.
  if (name.find('/') != std::string_view::npos) throw JavaError("jni: bad Java class name \"" + name_ + "\"");
  std::string binaryName = name_;
  std::replace(binaryName.begin(), binaryName.end(), '.', '/');
  class_ = LocalRef<jclass>(env, env.FindClass(binaryName.c_str()));
  if (!class_ || env.ExceptionCheck()) {
    const std::string javaException = env.ExceptionCheck() ? TakePendingException(env) : std::string();
    // A class that exists but whose static initialisation failed is not "missing".
    const bool missing = javaException.empty() || javaException.starts_with("java.lang.NoClassDefFoundError");
    const std::string what = "jni: Java class " + name_ + (missing ? " not found" : " cannot be opened");
    throw JavaError(javaException.empty() ? what : what + " (" + javaException + ")", javaException);
  }
}

// Takes the environment of the calling thread. A JNIEnv is valid only on its own thread, so the
// object must be used and destroyed there too.
JavaClass::JavaClass(engine::Engine& engine, std::string_view name) : JavaClass(EnvOf(engine), name) {}

void JavaClass::CallStaticVoid(std::string_view method, std::span<const JavaArgument> arguments) const {
  RequireName(method, "method");
  JNIEnv& env = *env_;
  const std::string signature = StaticVoidSignature(arguments);
  const std::string member = name_ + "." + std::string(method);
  // The lookup matches the signature exactly, without Java's overload conversions: an int argument
  // does not find a method that takes a long.
  const jmethodID id = env.GetStaticMethodID(class_.Get(), std::string(method).c_str(), signature.c_str());
  if (!id || env.ExceptionCheck()) RaisePending(env, "jni: no static method " + member + signature);

  // Owns the Java strings until the call has returned; the jvalue array holds only their raw
  // handles.
  std::vector<LocalRef<jstring>> strings;
  strings.reserve(arguments.size());
  std::vector<jvalue> values;
  values.reserve(arguments.size());
  int position = 0;
  for (const JavaArgument& argument : arguments) {
    // Counted from 1, so the error for the first argument says "argument 1".
    ++position;
    jvalue value{};
    if (const auto* text = std::get_if<std::string>(&argument.Value())) {
      try {
        strings.push_back(NewJavaString(env, *text));
      } catch (const JavaError& error) {
        throw JavaError("jni: argument " + std::to_string(position) + " of " + member + ": " + error.what());
      }
      value.l = strings.back().Get();
    } else {
      value.i = std::get<std::int32_t>(argument.Value());
    }
    values.push_back(value);
  }
  env.CallStaticVoidMethodA(class_.Get(), id, values.data());
  if (env.ExceptionCheck()) {
    const std::string javaException = TakePendingException(env);
    // The Java text goes into the message and also separately into the error, for callers that use
    // JavaException().
    throw JavaError("jni: " + member + " threw " + javaException, javaException);
  }
}

std::int32_t JavaClass::GetStaticInt(std::string_view field) const {
  RequireName(field, "field");
  JNIEnv& env = *env_;
  const jfieldID id = env.GetStaticFieldID(class_.Get(), std::string(field).c_str(), "I");
  // The "I" in the lookup means that a field of another type, such as long, is reported as not
  // found.
  if (!id || env.ExceptionCheck())
    RaisePending(env, "jni: no static int field " + name_ + "." + std::string(field));
  const jint value = env.GetStaticIntField(class_.Get(), id);
  if (env.ExceptionCheck()) RaisePending(env, "jni: reading " + name_ + "." + std::string(field) + " failed");
  return value;
}

void CallStaticVoid(engine::Engine& engine, std::string_view className, std::string_view method,
                    std::span<const JavaArgument> arguments) {
  // The temporary lives until the end of the statement, so the class reference is released after
  // the call, also when it throws.
  JavaClass(engine, className).CallStaticVoid(method, arguments);
}

std::int32_t ReadStaticInt(engine::Engine& engine, std::string_view className, std::string_view field) {
  return JavaClass(engine, className).GetStaticInt(field);
}

}  // namespace jni
