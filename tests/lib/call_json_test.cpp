/*
 * Checks the limits that a call's JSON text must meet before it is parsed: at most 64 levels of
 * nesting and at most `k_max_call_bytes` bytes. `outcome` flattens a result into one string, "ok "
 * plus the JSON or the bare error, so that a table of pairs can cover both.
 */
#include "lib/call_json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

std::string nested(std::size_t depth, std::string_view inside = "") {
  return std::string(depth, '[') + std::string(inside) + std::string(depth, ']');
}

std::string outcome(std::string_view text) {
  const auto parsed = lib::parse_call_json(text);
  return parsed ? "ok " + parsed.value().dump() : parsed.error();
}

TEST(ParseCallJson, RefusesTooDeepOrTooLargeTextBeforeParsingIt) {
  const std::string too_deep = "the message nests arrays and objects more than 64 levels deep";
  // Objects and arrays share one count: the mixed case opens three objects and one array around
  // `nested(62)`, 66 levels in all.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"engagementId":"e"})", R"(ok {"engagementId":"e"})"},
      {nested(64), "ok " + nested(64)},
      {nested(65), too_deep},
      {nested(100000), too_deep},
      {std::string(100000, '['), too_deep},  // never closed: still counted, never parsed
      {R"({"a":{"b":{"c":[)" + nested(62) + "]}}}", too_deep},
      // Brackets inside strings, escaped quotes included, are text.
      {R"(["[[[[\"[[[[", "]]]"])", R"(ok ["[[[[\"[[[[","]]]"])"},
      {"[\"" + std::string(100, '[') + "\"]", "ok [\"" + std::string(100, '[') + "\"]"},
      {"{\"a\":1", "the message is not JSON"},
      {"", "the message is not JSON"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(outcome(text), expected) << text.substr(0, 40);
}

TEST(ParseCallJson, RefusesAMessageOverTheSizeLimit) {
  // The two quotes count as well: 67108864 letters plus 2 give the 67108866 in the message.
  const std::string huge = "\"" + std::string(64 * 1024 * 1024, 'a') + "\"";
  EXPECT_EQ(outcome(huge), "the message is 67108866 bytes long, more than the 8388608 a call may have");
  // Leaves room for the two quotes, so the text is exactly as long as the limit, which is still
  // accepted.
  const std::string at_limit = "\"" + std::string(lib::k_max_call_bytes - 2, 'a') + "\"";
  EXPECT_TRUE(lib::parse_call_json(at_limit));
}

}  // namespace
