#pragma once
// Text between the engine (UTF-8) and Java (UTF-16). JNI's own "UTF" calls use a modified UTF-8 that
// mangles characters outside the Basic Multilingual Plane and NUL, so the conversion is done here.

#include <jni.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/jni/local_ref.h"

namespace jni {

// nullopt when `text` is not well-formed UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// A new Java string; raises JavaError when `text` is not UTF-8 or the VM is out of memory.
LocalRef<jstring> NewJavaString(JNIEnv& env, std::string_view text);
// The string's text in UTF-8; empty for a null reference.
std::string ToUtf8(JNIEnv& env, jstring text);

}  // namespace jni
