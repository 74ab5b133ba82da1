#pragma once
// The error the Java bridge raises: no VM, a class, method or field that cannot be found, bad arguments,
// or an exception thrown on the Java side (its description is kept apart for callers that want it).

#include <stdexcept>
#include <string>
#include <utility>

namespace jni {

class JavaError : public std::runtime_error {
 public:
  explicit JavaError(const std::string& message, std::string javaException = {})
      : std::runtime_error(message), javaException_(std::move(javaException)) {}

  // The Java exception's own text ("java.lang.IllegalStateException: ..."), empty when none was thrown.
  const std::string& JavaException() const { return javaException_; }

 private:
  std::string javaException_;
};

}  // namespace jni
