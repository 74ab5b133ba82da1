// The content configuration and JSON records: what reads writes, reads back and writes the same text.
// The first byte picks the record: the content configuration, or one with every kind of field.

#include <cstdint>
#include <string>
#include <vector>

#include "content/ar_config_data.h"
#include "platform/engine/json_record.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Feeds fuzzed JSON text to the record reader and checks that whatever it accepts survives being
// written and read again. The entry function takes the first byte as a selector and passes the
// rest to RoundTrip, which works on ArConfigData or on EveryKind, whose members are offered to a
// visitor under their keys. Text refused on the first read, or holding no record, ends the input
// quietly; a failure after the first writing aborts through FuzzCheck.
struct Part {
  std::string label;
  std::int8_t small = 0;
  std::uint16_t count = 0;
  std::vector<float> weights;

  template <class V>
  void Fields(V& v) {
    v("label", label);
    v("small", small);
    v("count", count);
    v("weights", weights);
  }
};

struct EveryKind {
  bool flag = false;
  int number = 0;
  std::uint64_t big = 0;
  std::int64_t wide = 0;
  float ratio = 0;
  double precise = 0;
  std::string name;
  engine::Vector2 size{0, 0};
  engine::Vector3 position{0, 0, 0};
  engine::Vector4 plane{0, 0, 0, 0};
  engine::Quaternion rotation{1, 0, 0, 0};
  engine::Color tint{1, 1, 1, 1};
  std::vector<Part> parts;
  std::vector<std::vector<int>> grid;

  template <class V>
  void Fields(V& v) {
    v("flag", flag);
    v("number", number);
    v("big", big);
    v("wide", wide);
    v("ratio", ratio);
    v("precise", precise);
    v("name", name);
    v("size", size);
    v("position", position);
    v("plane", plane);
    v("rotation", rotation);
    v("tint", tint);
    v("parts", parts);
    v("grid", grid);
  }
};

template <class T>
void RoundTrip(std::string_view text) {
  std::optional<T> first;
  try {
    first = engine::JsonRead<T>(text);
  } catch (const engine::JsonError&) {
    return;
  }
  if (!first) return;
  std::string written;
  try {
    written = engine::JsonWrite(*first);
  } catch (const engine::JsonError&) {
    return;  // strings that are not UTF-8 read, but are not written
  }
  std::optional<T> second;
  try {
    second = engine::JsonRead<T>(written);
  } catch (const engine::JsonError& e) {
    std::fprintf(stderr, "%s\n%s\n", written.c_str(), e.what());
    armod::fuzz::FuzzCheck(false, "written text reads back");
  }
  armod::fuzz::FuzzCheck(second.has_value(), "written text holds a record");
  // The two writings are compared, not the input with the first, since the input may differ in
  // spacing or key order and still be valid.
  armod::fuzz::FuzzCheck(engine::JsonWrite(*second) == written, "a record reads back as it was written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a first byte there is no selector, and size - 1 would wrap around.
  if (size == 0) return 0;
  const std::string_view text = armod::fuzz::Text(data + 1, size - 1);
  // An input that begins with '{' (123, odd) goes to EveryKind, and that brace is not part of the
  // text.
  if (data[0] % 2 == 0) {
    RoundTrip<ArConfigData>(text);
  } else {
    RoundTrip<EveryKind>(text);
  }
  return 0;
}
