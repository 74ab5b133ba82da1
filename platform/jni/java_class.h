#pragma once
// A handle to one Java class, opened by name and released when it goes, with the two things the module
// asks of Java: calls of static void methods with text and int arguments, and reads of static int fields.

#include <jni.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/jni/local_ref.h"

namespace engine {
class Engine;
}

namespace jni {

// One argument of a Java call: text becomes a java.lang.String, a 32-bit integer a Java int.
class JavaArgument {
 public:
  JavaArgument(std::string_view text) : value_(std::string(text)) {}
  JavaArgument(const std::string& text) : value_(text) {}
  JavaArgument(const char* text) : value_(std::string(text)) {}
  JavaArgument(std::int32_t number) : value_(number) {}

  // The argument's part of a JNI method signature: "Ljava/lang/String;" or "I".
  std::string_view Signature() const;
  const std::variant<std::string, std::int32_t>& Value() const { return value_; }

 private:
  std::variant<std::string, std::int32_t> value_;
};

// Every failure raises JavaError naming the class and the member; a pending Java exception is described,
// cleared and its text put into the error.
class JavaClass {
 public:
  // `name` is the Java name, nested classes with "$": "android.os.Build$VERSION".
  JavaClass(JNIEnv& env, std::string_view name);
  // The same through the engine's attached VM, on the calling thread.
  JavaClass(engine::Engine& engine, std::string_view name);

  const std::string& Name() const { return name_; }
  jclass Handle() const { return class_.Get(); }

  // The static void method found by its name and the signature the arguments make.
  void CallStaticVoid(std::string_view method, std::span<const JavaArgument> arguments) const;
  void CallStaticVoid(std::string_view method, std::initializer_list<JavaArgument> arguments = {}) const {
    CallStaticVoid(method, std::span<const JavaArgument>(arguments.begin(), arguments.size()));
  }
  std::int32_t GetStaticInt(std::string_view field) const;

 private:
  JNIEnv* env_;
  std::string name_;
  LocalRef<jclass> class_;
};

// Open the class, call or read, release the class: nothing is kept between calls.
void CallStaticVoid(engine::Engine& engine, std::string_view className, std::string_view method,
                    std::span<const JavaArgument> arguments);
inline void CallStaticVoid(engine::Engine& engine, std::string_view className, std::string_view method,
                           std::initializer_list<JavaArgument> arguments = {}) {
  CallStaticVoid(engine, className, method,
                 std::span<const JavaArgument>(arguments.begin(), arguments.size()));
}
std::int32_t ReadStaticInt(engine::Engine& engine, std::string_view className, std::string_view field);

// Builds a JNI method signature, e.g. "(Ljava/lang/String;I)V" for a text and an int.
std::string StaticVoidSignature(std::span<const JavaArgument> arguments);
inline std::string StaticVoidSignature(std::initializer_list<JavaArgument> arguments) {
  return StaticVoidSignature(std::span<const JavaArgument>(arguments.begin(), arguments.size()));
}

}  // namespace jni
