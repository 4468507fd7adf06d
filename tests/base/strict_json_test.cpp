/*
 * Checks a JSON reader that refuses what a lenient one may let through: repeated keys, a
 * byte-order mark, text after the value and deep nesting. One table of texts feeds both the plain
 * reader and the order-keeping one, so that they accept and refuse the same input.
 */
#include "base/strict_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

struct StrictCase {
  std::string name;
  std::string text;
  // A bare "error: " asks for a refusal without fixing its wording.
  std::string expected;  // the value as compact JSON, or "error: " and the refusal's start
};

// Keys must be unique within one object, not across siblings. Nesting is accepted up to 64 levels
// and refused at 65. Expected objects list their keys sorted, as the plain reader's value dumps
// them.
const std::vector<StrictCase> k_strict_cases = {
    {"PlainObject", R"( {"ts": 5, "a": [1, {"b": null}]} )", R"({"a":[1,{"b":null}],"ts":5})"},
    {"Scalar", "42", "42"},
    {"DuplicateTopKey", R"({"ts":1,"ts":2})", "error: duplicate key \"ts\""},
    {"DuplicateNestedKey", R"({"a":[{"x":1,"x":1}]})", "error: duplicate key \"x\""},
    {"EqualKeysInSiblings", R"({"a":{"x":1},"b":{"x":2}})", R"({"a":{"x":1},"b":{"x":2}})"},
    {"TextAfterValue", R"({"a":1} x)", "error: "},
    {"TwoValues", R"({"a":1}{"a":1})", "error: "},
    {"ByteOrderMark", "\xEF\xBB\xBF{}", "error: byte-order mark"},
    {"Empty", "", "error: "},
    {"TooDeep", std::string(65, '[') + std::string(65, ']'), "error: nested too deeply"},
    {"DeepEnough", std::string(64, '[') + std::string(64, ']'), std::string(64, '[') + std::string(64, ']')},
};

class StrictJson : public testing::TestWithParam<StrictCase> {};

TEST_P(StrictJson, ReadsOrRefuses) {
  const auto parsed = base::parse_strict_json(GetParam().text);
  // Compact JSON cannot begin with the word error, so a parsed value is not mistaken for a
  // refusal.
  const std::string got = parsed ? parsed.value().dump() : "error: " + parsed.error();
  if (GetParam().expected.starts_with("error: "))
    EXPECT_TRUE(got.starts_with(GetParam().expected)) << got;
  else
    EXPECT_EQ(got, GetParam().expected);
}

// The order-keeping reading refuses the same texts and keeps members as written.
TEST_P(StrictJson, OrderedReadingRefusesTheSame) {
  const auto parsed = base::parse_strict_ordered_json(GetParam().text);
  EXPECT_EQ(parsed.has_value(), !GetParam().expected.starts_with("error: "));
}

TEST(StrictOrderedJson, KeepsMembersInTheOrderWritten) {
  const auto parsed = base::parse_strict_ordered_json(R"({"z":1,"a":{"y":2,"b":3}})");
  ASSERT_TRUE(parsed);
  // The plain reader would put "a" before "z" and "b" before "y"; here both levels keep the
  // written order.
  EXPECT_EQ(parsed.value().dump(), R"({"z":1,"a":{"y":2,"b":3}})");
}

INSTANTIATE_TEST_SUITE_P(Cases, StrictJson, testing::ValuesIn(k_strict_cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
