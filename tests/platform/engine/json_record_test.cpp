/*
 * Writes records to JSON text and reads them back, checking the exact output, the values and the
 * error messages. A record lists its members in a Fields template, and that one list serves both
 * JsonWrite and the two readers, JsonRead and JsonReadInto. JsonRead returns an optional that is
 * empty when the text holds no record, while JsonReadInto updates an existing record. Failures
 * arrive as JsonError, whose text the tests obtain mostly through ErrorOf.
 */
#include "platform/engine/json_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace {

using ::testing::HasSubstr;

struct ArModel {
  std::string modelName;
  bool isLock = false;
  std::string md5;
  std::vector<int> list;
  Vector3 pos{0};

  // The order of these calls is the order of the keys in the output, and each name is both the
  // JSON key and the part of an error path that points to the member.
  template <class V>
  void Fields(V& v) {
    v("modelName", modelName);
    v("isLock", isLock);
    v("md5", md5);
    v("list", list);
    v("pos", pos);
  }
  // Lets a round trip be checked by comparing whole records, including the ones nested in a Scene.
  friend bool operator==(const ArModel&, const ArModel&) = default;
};

// The integer members differ in width so that each range check can be told apart: 256 fits count
// but not small.
struct Numbers {
  int count = 7;
  std::int64_t big = 0;
  std::uint8_t small = 0;
  float ratio = 0.5f;
  double precise = 0;

  template <class V>
  void Fields(V& v) {
    v("count", count);
    v("big", big);
    v("small", small);
    v("ratio", ratio);
    v("precise", precise);
  }
};

struct Scene {
  std::string name = "default";
  std::vector<ArModel> models;
  std::vector<std::vector<float>> grid;
  // The elements of a vector<bool> are proxy objects rather than real bool references, so this
  // member exercises a case that the other vectors do not.
  std::vector<bool> flags;
  // The constructor takes w first, while the JSON keys come out as x, y, z, w.
  Quaternion rotation{1, 0, 0, 0};
  Vector2 size{0};
  Vector4 tint4{0};
  Color color;

  template <class V>
  void Fields(V& v) {
    v("name", name);
    v("models", models);
    v("grid", grid);
    v("flags", flags);
    v("rotation", rotation);
    v("size", size);
    v("tint4", tint4);
    v("color", color);
  }
  friend bool operator==(const Scene&, const Scene&) = default;
};

// Compared bit by bit in its test, since == would treat -0.0 and 0.0 as equal.
struct Floats {
  std::vector<float> values;
  std::vector<double> doubles;

  template <class V>
  void Fields(V& v) {
    v("values", values);
    v("doubles", doubles);
  }
};

// The JsonError message of running `action`, or "no error".
template <class F>
std::string ErrorOf(F action) {
  // Only JsonError is turned into text; an exception of another type leaves this function and
  // fails the test.
  try {
    action();
  } catch (const JsonError& error) {
    return error.what();
  }
  return "no error";
}

TEST(JsonRecordTest, WritesOneLineInFieldOrder) {
  ArModel model;
  model.modelName = "a\"b";
  model.isLock = true;
  model.list = {1, 2};
  model.pos = {0.1f, 1.0f, -2.5f};
  // Floats take a short form that still reads back exactly: 0.1f gives 0.1 and not its longer
  // double expansion, and 1.0f gives 1.
  EXPECT_EQ(R"({"modelName":"a\"b","isLock":true,"md5":"","list":[1,2],"pos":{"x":0.1,"y":1,"z":-2.5}})",
            JsonWrite(model));
}

TEST(JsonRecordTest, WritesAllFieldKinds) {
  Scene scene;
  // The two bytes after the tab are one UTF-8 character. It is written as it is, whereas the tab
  // is escaped.
  scene.name = "tab\t\xC3\xA9";
  scene.models = {ArModel{}};
  scene.grid = {{1.5f}, {}};
  scene.flags = {true, false};
  scene.rotation = Quaternion(0.5f, 0.25f, -1, 2);  // w, x, y, z
  scene.color = {1, 0, 0.25f, 1};
  // The first piece is an ordinary literal because a raw one would not turn \xC3\xA9 into bytes.
  EXPECT_EQ(
      "{\"name\":\"tab\\t\xC3\xA9\","
      R"("models":[{"modelName":"","isLock":false,"md5":"","list":[],"pos":{"x":0,"y":0,"z":0}}],)"
      R"("grid":[[1.5],[]],"flags":[true,false],"rotation":{"x":0.25,"y":-1,"z":2,"w":0.5},)"
      R"("size":{"x":0,"y":0},"tint4":{"x":0,"y":0,"z":0,"w":0},"color":{"r":1,"g":0,"b":0.25,"a":1}})",
      JsonWrite(scene));
}

TEST(JsonRecordTest, NestedRecordsRoundTrip) {
  Scene scene;
  // The quote, newline and backslash each need escaping on the way out and decoding on the way
  // back.
  scene.name = "room \"1\"\n\\";
  for (int i = 0; i < 3; ++i) {
    ArModel model;
    model.modelName = "model" + std::to_string(i);
    model.isLock = i % 2 == 1;
    model.md5 = "d41d8cd98f00b204e9800998ecf8427e";
    model.list = {i, -i, std::numeric_limits<int>::min()};
    model.pos = {i * 0.1f, -1e-30f, 3e38f};
    scene.models.push_back(model);
  }
  // The empty row in the middle must survive, or the later row would move to another index.
  scene.grid = {{1, 2}, {}, {1 / 3.0f}};
  scene.flags = {false, true, true};
  scene.rotation = EulerToQuaternion({10, 20, 30});
  scene.size = {640, 480};
  scene.tint4 = {0.1f, 0.2f, 0.3f, 0.4f};
  scene.color = {0.2f, 0.4f, 0.6f, 0.8f};
  const std::optional<Scene> back = JsonRead<Scene>(JsonWrite(scene));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(scene, *back);
}

TEST(JsonRecordTest, FloatsRoundTripBitExact) {
  Floats floats;
  // Mixes signed zeros, the extremes of the range and values that need many digits. 16777217 is
  // 2^24 + 1, which a float cannot hold, so the literal is already rounded to 16777216 before it
  // is written.
  floats.values = {0.1f,
                   1 / 3.0f,
                   1e-30f,
                   -0.0f,
                   0.0f,
                   7.038531e-26f,  // misrounds when read through double first
                   std::numeric_limits<float>::max(),
                   std::numeric_limits<float>::lowest(),
                   std::numeric_limits<float>::denorm_min(),
                   16777217.0f,
                   123456792.0f};
  // The last value is about 1 + 2^-24, which lies between two neighbouring floats and would change
  // if a double passed through float.
  floats.doubles = {0.1, 1 / 3.0, -0.0, 1e-300, std::numeric_limits<double>::max(), 1.0000000596046448};
  const std::string text = JsonWrite(floats);
  const std::optional<Floats> back = JsonRead<Floats>(text);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(floats.values.size(), back->values.size());
  for (std::size_t i = 0; i < floats.values.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(floats.values[i]), std::bit_cast<std::uint32_t>(back->values[i]))
        << i << " in " << text;
  }
  ASSERT_EQ(floats.doubles.size(), back->doubles.size());
  for (std::size_t i = 0; i < floats.doubles.size(); ++i) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(floats.doubles[i]), std::bit_cast<std::uint64_t>(back->doubles[i]))
        << i << " in " << text;
  }
  // Negative zero keeps its fraction, although 1.0f is written as plain 1: read as an integer, -0
  // would lose its sign.
  EXPECT_THAT(text, HasSubstr("-0.0,"));
}

TEST(JsonRecordTest, WriteRejectsNonFiniteAndInvalidUtf8) {
  Numbers numbers;
  // JSON has no notation for infinity or NaN, so writing one must fail instead of producing text
  // that cannot be read back.
  numbers.ratio = std::numeric_limits<float>::infinity();
  EXPECT_EQ("JsonWrite: ratio: non-finite float inf", ErrorOf([&] { JsonWrite(numbers); }));
  // Cleared so that writing gets past ratio and reaches precise; the first bad field ends the
  // write.
  numbers.ratio = 0;
  numbers.precise = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ("JsonWrite: precise: non-finite double nan", ErrorOf([&] { JsonWrite(numbers); }));

  Scene scene;
  scene.models.resize(2);
  scene.models[1].pos.y = -std::numeric_limits<float>::infinity();
  EXPECT_EQ("JsonWrite: models[1].pos.y: non-finite float -inf", ErrorOf([&] { JsonWrite(scene); }));
  ArModel model;
  // The byte 0xFF cannot occur anywhere in UTF-8.
  model.md5 = "\xFF";
  EXPECT_EQ("JsonWrite: md5: string is not valid UTF-8", ErrorOf([&] { JsonWrite(model); }));
}

TEST(JsonRecordTest, BlankTextHoldsNoRecord) {
  // EF BB BF is the UTF-8 byte order mark. With or without it, blank text counts as no record and
  // not as a syntax error, so JsonRead returns nullopt and JsonReadInto leaves the model alone.
  for (const char* text : {"", "   ", "\t\r\n ", "\xEF\xBB\xBF", "\xEF\xBB\xBF  \n"}) {
    EXPECT_EQ(std::nullopt, JsonRead<ArModel>(text));
    ArModel model;
    model.md5 = "kept";
    JsonReadInto(text, model);
    EXPECT_EQ("kept", model.md5);
  }
}

TEST(JsonRecordTest, ReadSkipsUnknownKeysAndKeepsDefaultsForMissingOnes) {
  // The value of an unknown key is skipped whole, however it is nested. Defaults also hold inside
  // a value that is only partly given: size has just y, so x stays 0, and color has just g, so
  // alpha stays 1.
  const std::optional<Scene> scene = JsonRead<Scene>(
      "\xEF\xBB\xBF"
      R"( { "extra": {"deep": [1, null, {"x": "y"}]}, "models": [{"md5": "abc", "other": 1}],
           "size": {"y": 2}, "color": {"g": 0.5} } )");
  ASSERT_TRUE(scene.has_value());
  EXPECT_EQ("default", scene->name);
  ASSERT_EQ(1u, scene->models.size());
  EXPECT_EQ("abc", scene->models[0].md5);
  EXPECT_EQ("", scene->models[0].modelName);
  EXPECT_EQ(Vector2(0, 2), scene->size);
  EXPECT_EQ((Color{0, 0.5f, 0, 1}), scene->color);
}

// One member starts empty and the other holds a value, so that a null and a missing key give
// different results.
struct Optionals {
  std::optional<std::vector<int>> list;
  std::optional<std::string> label = "preset";

  template <class V>
  void Fields(V& v) {
    v("list", list);
    v("label", label);
  }
};

TEST(JsonRecordTest, NullIsNoRecordAndLeavesAnOptionalFieldEmpty) {
  // A top-level null is treated like blank text, while an empty object further down does count as
  // a record.
  EXPECT_EQ(std::nullopt, JsonRead<ArModel>("null"));
  EXPECT_EQ(std::nullopt, JsonRead<ArModel>("\xEF\xBB\xBF null \n"));
  ArModel model;
  model.md5 = "kept";
  JsonReadInto("null", model);
  EXPECT_EQ("kept", model.md5);

  const auto nulls = JsonRead<Optionals>(R"({"list":null,"label":null})");
  ASSERT_TRUE(nulls.has_value());
  EXPECT_EQ(std::nullopt, nulls->list);
  EXPECT_EQ(std::nullopt, nulls->label);
  // An empty optional is written as null and not left out; otherwise reading the text back would
  // restore "preset" in label.
  EXPECT_EQ(R"({"list":null,"label":null})", JsonWrite(*nulls));
  const auto missing = JsonRead<Optionals>("{}");
  EXPECT_EQ(std::nullopt, missing->list);
  EXPECT_EQ("preset", missing->label) << "a missing key keeps the default";
  const auto given = JsonRead<Optionals>(R"({"list":[1,2],"label":"x"})");
  EXPECT_EQ((std::vector<int>{1, 2}), given->list);
  EXPECT_EQ(R"({"list":[1,2],"label":"x"})", JsonWrite(*given));
  // The optional adds no level of its own to the path, which goes straight to the element.
  EXPECT_EQ("JsonRead: list[1]: expected an integer, got a string",
            ErrorOf([] { JsonRead<Optionals>(R"({"list":[1,"2"]})"); }));
}

TEST(JsonRecordTest, RepeatedKeyTakesTheLastValue) {
  EXPECT_EQ(2, JsonRead<Numbers>(R"({"count":1,"count":2})")->count);
}

TEST(JsonRecordTest, ReadIntoOverwritesOnlyPresentFields) {
  ArModel model;
  model.modelName = "old";
  model.md5 = "keep";
  model.list = {1, 2, 3};
  // The list is replaced, not appended to, so three elements become one. In pos only z is given,
  // and x and y keep their values.
  JsonReadInto(R"({"modelName":"new","list":[9],"pos":{"z":4}})", model);
  EXPECT_EQ("new", model.modelName);
  EXPECT_EQ("keep", model.md5);
  EXPECT_EQ(std::vector<int>{9}, model.list);
  EXPECT_EQ(Vector3(0, 0, 4), model.pos);
}

TEST(JsonRecordTest, ReadIntoLeavesRecordUnchangedOnError) {
  ArModel model;
  model.modelName = "old";
  // The new modelName is valid and comes before the bad isLock, yet it must not reach the model. A
  // read therefore takes effect as a whole or not at all.
  EXPECT_THAT([&] { JsonReadInto(R"({"modelName":"new","isLock":1})", model); },
              ::testing::ThrowsMessage<JsonError>(::testing::HasSubstr("isLock")))
      << "the error names the field";
  EXPECT_EQ("old", model.modelName);
}

TEST(JsonRecordTest, NumbersConvertWithinRange) {
  // A whole number with a fraction part, such as 3.0, is accepted for an integer field, and a
  // plain 2 for a float. The values for big and small sit exactly on the limits of their types.
  const std::optional<Numbers> numbers =
      JsonRead<Numbers>(R"({"count":3.0,"big":-9223372036854775808,"small":255,"ratio":2,"precise":1e2})");
  ASSERT_TRUE(numbers.has_value());
  EXPECT_EQ(3, numbers->count);
  EXPECT_EQ(std::numeric_limits<std::int64_t>::min(), numbers->big);
  EXPECT_EQ(255, numbers->small);
  EXPECT_EQ(2.0f, numbers->ratio);
  EXPECT_EQ(100.0, numbers->precise);
  // A value too small for a float becomes 0 without an error, unlike one that is too large.
  EXPECT_EQ(0.0f, JsonRead<Numbers>(R"({"ratio":1e-60})")->ratio);
  // Slightly above the largest float but closer to it than to the next step, so it rounds down and
  // is accepted.
  EXPECT_EQ(std::numeric_limits<float>::max(), JsonRead<Numbers>(R"({"ratio":3.40282356e38})")->ratio);
  // This is exactly 2^62, so an exponent does not keep a whole number out of an integer field.
  EXPECT_EQ(std::int64_t{1} << 62, JsonRead<Numbers>(R"({"big":4.611686018427387904e18})")->big);
}

TEST(JsonRecordTest, WrongValuesNameTheFieldPath) {
  struct Case {
    const char* text;
    const char* message;
  };
  // A path joins member names with dots and puts element indices in brackets; an error in the
  // outermost value has no path. For integers, a fraction such as 1.5 is the wrong kind of value,
  // while a whole number such as -3e9 is out of range and is quoted as it was written.
  const Case cases[] = {
      {R"({"models":[{},{},{"isLock":"yes"}]})",
       "JsonRead: models[2].isLock: expected a boolean, got a string"},
      {R"({"name":null})", "JsonRead: name: expected a string, got null"},
      {R"({"name":5})", "JsonRead: name: expected a string, got a number"},
      {R"({"models":{}})", "JsonRead: models: expected an array, got an object"},
      {R"({"models":[[]]})", "JsonRead: models[0]: expected an object, got an array"},
      {R"({"models":[{"list":[1,true]}]})",
       "JsonRead: models[0].list[1]: expected an integer, got a boolean"},
      {R"({"models":[{"list":[1.5]}]})", "JsonRead: models[0].list[0]: expected an integer, got 1.5"},
      {R"({"models":[{"list":[2147483648]}]})",
       "JsonRead: models[0].list[0]: 2147483648 is out of range [-2147483648, 2147483647]"},
      {R"({"models":[{"list":[-3e9]}]})",
       "JsonRead: models[0].list[0]: -3e9 is out of range [-2147483648, 2147483647]"},
      {R"({"models":[{"pos":{"x":"1"}}]})", "JsonRead: models[0].pos.x: expected a number, got a string"},
      {R"({"models":[{"pos":[1,2,3]}]})", "JsonRead: models[0].pos: expected an object, got an array"},
      {R"({"grid":[[1],[null]]})", "JsonRead: grid[1][0]: expected a number, got null"},
      {R"({"grid":[[1e39]]})", "JsonRead: grid[0][0]: 1e39 is out of range for a float"},
      {R"({"flags":[0]})", "JsonRead: flags[0]: expected a boolean, got a number"},
      {R"({"color":{"a":false}})", "JsonRead: color.a: expected a number, got a boolean"},
      {R"({"rotation":{"w":{}}})", "JsonRead: rotation.w: expected a number, got an object"},
      {R"([1,2])", "JsonRead: expected an object at the top level, got an array"},
      {R"("text")", "JsonRead: expected an object at the top level, got a string"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.message, ErrorOf([&] { JsonRead<Scene>(c.text); }));
  }
}

TEST(JsonRecordTest, IntegerFieldsCheckTheirOwnRange) {
  struct Case {
    const char* text;
    const char* message;
  };
  // 9223372036854775808 is 2^63, one more than the largest int64. Converted to double, that
  // largest value rounds up to 2^63 too, so a plain comparison in doubles would let it through.
  const Case cases[] = {
      {R"({"small":256})", "JsonRead: small: 256 is out of range [0, 255]"},
      {R"({"small":-1})", "JsonRead: small: -1 is out of range [0, 255]"},
      {R"({"big":9223372036854775808})",
       "JsonRead: big: 9223372036854775808 is out of range [-9223372036854775808, 9223372036854775807]"},
      {R"({"big":9.223372036854775808e18})",
       "JsonRead: big: 9.223372036854775808e18 is out of range [-9223372036854775808, 9223372036854775807]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.message, ErrorOf([&] { JsonRead<Numbers>(c.text); }));
  }
  // 1e400 is too large even for a double, and here the message carries no field path.
  EXPECT_THAT(ErrorOf([&] { JsonRead<Numbers>(R"({"precise":1e400})"); }),
              HasSubstr("JsonRead: number out of range"));
}

TEST(JsonRecordTest, SyntaxErrorsThrow) {
  // Covers text that is cut short, a trailing comma, a second value after the first, misspelled
  // literals and an error behind a byte order mark.
  for (const char* text :
       {R"({"modelName":)", R"({"modelName":"a",})", R"({} {})", "nul", R"({"a":tru})", "\xEF\xBB\xBF{,}"}) {
    SCOPED_TRACE(text);
    EXPECT_THAT(ErrorOf([&] { JsonRead<ArModel>(text); }), HasSubstr("JsonRead: syntax error"));
  }
  ArModel model;
  // The message starts with the name of the function that was called, so the two readers can be
  // told apart.
  EXPECT_THAT(ErrorOf([&] { JsonReadInto("{", model); }), HasSubstr("JsonReadInto: syntax error"));
}

TEST(JsonRecordTest, DeepNestingIsAnErrorNotACrash) {
  // The arrays sit under an unknown key, so the limit must also apply to values that are skipped.
  // Unbounded recursion over 100000 levels could exhaust the stack.
  const std::string deep = R"({"extra":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_THAT(ErrorOf([&] { JsonRead<ArModel>(deep); }), HasSubstr("nesting deeper than"));
}

TEST(JsonRecordTest, NestingIsCountedOutsideStringsOnly) {
  struct Case {
    std::string text;
    std::size_t depth;  // the deepest level of arrays and objects
  };
  // In the fourth case the outer object, its array, the inner object and the empty array make 4
  // levels. In the sixth, the escaped quote does not end its string, so the brackets after it do
  // not count, but the escaped backslash does not keep the next string open, so the final arrays
  // bring the depth to 3.
  const Case cases[] = {
      {"", 0},
      {"3", 0},
      {"{}", 1},
      {R"({"a": [[1], {"b": []}]})", 4},
      {R"({"a": "[[[[{{{{"})", 1},
      {R"(["\"[[[", "\\", [[]]])", 3},
      {std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']'), kMaxJsonDepth},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Together with the check below this pins the exact depth: not deeper than depth, but deeper
    // than depth - 1.
    EXPECT_FALSE(JsonNestsDeeperThan(c.text, c.depth));
    // The depth is unsigned, so 0 - 1 would wrap around to the largest value.
    if (c.depth > 0) {
      EXPECT_TRUE(JsonNestsDeeperThan(c.text, c.depth - 1));
    }
  }
}

}  // namespace
}  // namespace engine
