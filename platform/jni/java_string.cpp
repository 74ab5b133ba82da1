/*
 * Converts text between the UTF-8 used in C++ and the UTF-16 of Java strings. The direction into
 * Java is strict: malformed UTF-8 is refused and NewJavaString turns that into a JavaError. The
 * direction back is lenient and substitutes unpaired surrogates, so text read from Java always
 * yields a result.
 */
#include "platform/jni/java_string.h"

#include <cstdint>
#include <limits>

#include "platform/jni/java_error.h"

namespace jni {

namespace {

// The lead byte carries the top bits and each further byte six more: U+20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no UTF-8 sequence produces more UTF-16 units than it has bytes.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    std::size_t length = 0;
    char32_t c = 0;
    // The smallest code point that needs this length. C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    char32_t minimum = 0;
    if (lead < 0x80) {
      length = 1, c = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, c = lead & 0x07, minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    // A sequence cut off at the end is refused before its missing bytes would be read.
    if (i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogate code points and values past U+10FFFF are not UTF-8.
    if (c < minimum || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return std::nullopt;
    if (c < 0x10000) {
      out += static_cast<char16_t>(c);
    } else {
      // Splits the remaining 20 bits into a surrogate pair: U+1F600 leaves 0xF600, giving D83D and
      // DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    }
    i += length;
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The reverse of the split above: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
      // extra increment skips the low half.
      AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // A surrogate without its partner has no UTF-8 form, so it becomes the replacement character
      // U+FFFD.
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

LocalRef<jstring> NewJavaString(JNIEnv& env, std::string_view text) {
  const auto utf16 = Utf8ToUtf16(text);
  if (!utf16) throw JavaError("jni: text is not valid UTF-8 and cannot become a Java string");
  // The limit applies to UTF-16 units, the count passed to NewString, while the message reports
  // UTF-8 bytes.
  if (utf16->size() > static_cast<std::size_t>(std::numeric_limits<jsize>::max())) {
    throw JavaError("jni: text of " + std::to_string(text.size()) + " bytes is too long for a Java string");
  }
  static_assert(sizeof(jchar) == sizeof(char16_t));
  jstring made =
      env.NewString(reinterpret_cast<const jchar*>(utf16->data()), static_cast<jsize>(utf16->size()));
  if (!made || env.ExceptionCheck()) {
    // Cleared so that the caller gets only the C++ error and can go on making JNI calls.
    env.ExceptionClear();
    if (made) env.DeleteLocalRef(made);
    throw JavaError("jni: the Java VM could not make a string of " + std::to_string(text.size()) + " bytes");
  }
  return LocalRef<jstring>(env, made);
}

std::string ToUtf8(JNIEnv& env, jstring text) {
  // A null reference becomes an empty string and cannot be told apart from an empty Java string.
  if (!text) return {};
  const jsize length = env.GetStringLength(text);
  std::u16string units(static_cast<std::size_t>(length), u'\0');
  env.GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(units.data()));
  return Utf16ToUtf8(units);
}

}  // namespace jni
