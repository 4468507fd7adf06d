/*
 * Checks that an id becomes a folder below the data directory only when it is one plain path
 * segment, and that session and gallery paths apply the same rule with the same error text.
 */
#include "cache/session_path.hpp"

#include <gtest/gtest.h>

namespace {

using cache::session_path::gallery_src_dir;
using cache::session_path::session_dir;

TEST(SessionPath, AcceptsOneSafeSegmentOfAtMost128Bytes) {
  EXPECT_EQ(*session_dir("/data", "Eng_01-x"), std::filesystem::path("/data/sessions/Eng_01-x"));
  EXPECT_EQ(*gallery_src_dir("/data", "e1"), std::filesystem::path("/data/gallery-src/e1"));
  EXPECT_TRUE(session_dir("/data", std::string(128, 'a')));
  // The explicit length of 3 keeps the NUL inside "a\0b"; built from the plain literal, the string
  // would end at "a" and be a valid id.
  for (const std::string& id : {std::string(129, 'a'), std::string(), std::string("a.b"), std::string(".."),
                               std::string("a/b"), std::string("a b"), std::string("caf\xC3\xA9"),
                               std::string("a\0b", 3), std::string("a\\b")}) {
    for (const auto& result : {session_dir("/data", id), gallery_src_dir("/data", id)}) {
      ASSERT_FALSE(result) << id;
      EXPECT_EQ(result.error().message(), "invalid engagement id: not a single path segment");
    }
  }
}

}  // namespace
