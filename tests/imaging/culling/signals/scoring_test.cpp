/*
 * Checks the order that rank_bucket gives: higher scores first, equal scores by id in byte order,
 * and photos without a score last, again by id.
 */
#include "imaging/culling/signals/scoring.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace imaging::culling::signals {
namespace {

TEST(RankBucket, OrdersByScoreThenIdWithUnscoredPhotosLast) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<ScoreEntry> entries = {
      {"z-none", std::nullopt}, {"b", 1.5},  {"ab", 1.5}, {"a", 1.5},     {"low", -3.0},
      {"a-none", std::nullopt}, {"top", 2.0}, {"neg-zero", -0.0}, {"zero", 0.0},
  };
  // 0.0 ranks above -0.0. If the two counted as equal, the id would decide and neg-zero would come
  // first, since n sorts before z.
  const std::vector<RankedPhoto> expected = {
      {"top", 2.0F}, {"a", 1.5F},        {"ab", 1.5F},    {"b", 1.5F},       {"zero", 0.0F},
      {"neg-zero", -0.0F}, {"low", -3.0F}, {"a-none", -inf}, {"z-none", -inf},
  };
  const auto ranked = rank_bucket(entries);
  // The loop below indexes expected by the length of ranked, so the lengths have to match first.
  ASSERT_EQ(ranked.size(), expected.size());
  for (std::size_t i = 0; i < ranked.size(); ++i) EXPECT_EQ(ranked[i].photo_id, expected[i].photo_id) << i;
}

TEST(RankBucket, ComparesIdsAsBytes) {
  // Byte order puts capitals before small letters and a byte above 0x7F last.
  const std::vector<ScoreEntry> entries = {{"\xC3\xA9", 1.0}, {"a", 1.0}, {"B", 1.0}};
  const auto ranked = rank_bucket(entries);
  EXPECT_EQ(ranked[0].photo_id, "B");
  EXPECT_EQ(ranked[1].photo_id, "a");
  EXPECT_EQ(ranked[2].photo_id, "\xC3\xA9");
}

}  // namespace
}  // namespace imaging::culling::signals
