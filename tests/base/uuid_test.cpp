/*
 * Checks which spellings of a UUID parse_uuid accepts, and that uuid_refusal agrees with it on
 * each one. Accepted texts are formatted again to confirm that the form they came in does not
 * matter.
 */
#include "base/uuid.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lower case with hyphens: the single form format_uuid gives for each accepted spelling below.
constexpr const char* kCanonical = "123e4567-e89b-12d3-a456-426614174000";

struct UuidCase {
  std::string text;
  bool accepted;
};

TEST(Uuid, AcceptsTheFourFormsAndNothingElse) {
  // Some refused texts have a plausible length: the one lacking its second hyphen still has 36
  // characters, and the one with "+" has 32, which a number parser might let through.
  const std::vector<UuidCase> cases = {
      {"123e4567-e89b-12d3-a456-426614174000", true},
      {"123E4567-E89B-12D3-A456-426614174000", true},
      {"123e4567e89b12d3a456426614174000", true},
      {"{123e4567-e89b-12d3-a456-426614174000}", true},
      {"urn:uuid:123e4567-e89b-12d3-a456-426614174000", true},
      {"", false},
      {" 123e4567-e89b-12d3-a456-426614174000", false},
      {"123e4567-e89b-12d3-a456-426614174000 ", false},
      {"URN:UUID:123e4567-e89b-12d3-a456-426614174000", false},
      {"urn:uuid:123e4567e89b12d3a456426614174000", false},
      {"{123e4567e89b12d3a456426614174000}", false},
      {"{123e4567-e89b-12d3-a456-426614174000", false},
      {"123e4567-e89b12d3-a456-4266141740000", false},
      {"123e4567-e89b-12d3-a456-42661417400g", false},
      {"123e4567-e89b-12d3-a456-42661417400", false},
      {"0x123e4567e89b12d3a456426614174000", false},
      {"+23e4567e89b12d3a456426614174000", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = base::parse_uuid(c.text);
    EXPECT_EQ(parsed.has_value(), c.accepted);
    EXPECT_EQ(base::uuid_refusal(c.text).empty(), c.accepted);
    if (parsed) EXPECT_EQ(base::format_uuid(*parsed), kCanonical);
  }
}

TEST(Uuid, BytesAreInTextOrder) {
  const auto parsed = base::parse_uuid("00112233-4455-6677-8899-aabbccddeeff");
  ASSERT_TRUE(parsed);
  // Byte i has the value i times 0x11, so byte 10 is 0xaa; swapped fields would show at once.
  for (std::size_t i = 0; i < parsed->size(); ++i) EXPECT_EQ((*parsed)[i], i * 0x11) << i;
}

}  // namespace
