// The content configuration's JSON reader against JSONTestSuite (tests/data/json-test-suite, MIT): every
// text a JSON parser must accept parses, and every text it must refuse is refused, never a crash.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "content/ar_config_data.h"
#include "platform/engine/json_record.h"
#include "platform/engine/json_value.h"

namespace {

struct SuiteCase {
  std::string name;
  std::string input;
};

std::vector<SuiteCase> Suite() {
  std::ifstream in(std::filesystem::path(ARMOD_TEST_DATA_DIR) / "json-test-suite" / "parsing.json");
  const auto all = nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}));
  std::vector<SuiteCase> cases;
  for (const auto& c : all) cases.push_back({c["name"].get<std::string>(), c["input"].get<std::string>()});
  return cases;
}

// Parsed as a value of any kind: the syntax only.
bool Parses(const std::string& text) {
  try {
    return engine::ParseJson(text).has_value();
  } catch (const engine::JsonError&) {
    return false;
  }
}

TEST(JsonTestSuite, AcceptedTextsParseAndRefusedOnesAreRefused) {
  const std::vector<SuiteCase> cases = Suite();
  ASSERT_GT(cases.size(), 250u);
  int accepted = 0;
  int refused = 0;
  for (const SuiteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool mustParse = c.name.starts_with("y_");
    EXPECT_EQ(Parses(c.input), mustParse);
    // As a configuration: a record, no record for blank text, or a JsonError; nothing else.
    try {
      const auto config = engine::JsonRead<ArConfigData>(c.input);
      EXPECT_TRUE(!config || mustParse);
    } catch (const engine::JsonError&) {
    }
    (mustParse ? accepted : refused) += 1;
  }
  EXPECT_GT(accepted, 90);
  EXPECT_GT(refused, 180);
}

}  // namespace
