/*
 * Runs three culling steps on small inputs and checks what each does when it has nothing to do.
 * The rerank cases compare the returned ranking as well as the logged lines, because a skipped
 * step still succeeds and only its log tells why. The burst test reads its rows from a real
 * manifest in a temporary folder, while the write test fills the clusters by hand to reach shapes
 * that do not line up with the rows.
 */
#include "imaging/culling/bucket_steps.hpp"

#include <gtest/gtest.h>

#include "cull_fixture.hpp"
#include "logging/log_capture.hpp"
#include "support/scoped_env.hpp"

namespace imaging::culling {
namespace {

using signals::RankedPhoto;

// The messages of the lines logged with the culling target.
std::vector<std::string> culling_lines(const lf_test::LogCapture& capture) {
  std::vector<std::string> out;
  // The level is part of the marker, so a culling line logged at another level is dropped and
  // would not make a comparison fail.
  const std::string marker = "[imaging::culling][INFO] ";
  for (const auto& event : capture.events()) {
    const auto at = event.message.find(marker);
    if (at != std::string::npos) out.push_back(event.message.substr(at + marker.size()));
  }
  return out;
}

TEST(VlmRerankStep, SkipsWithAReasonAndKeepsTheRanking) {
  struct Case {
    const char* name;
    bool enabled;
    std::optional<std::string> tier;
    std::vector<std::string> lines;
  };
  // The expected lines fix the order of the checks. A disabled profile is silent even on Premium,
  // and a tier that is too low is reported before the missing model, although every case passes
  // the same nullptr.
  const std::vector<Case> cases = {
      {"Disabled", false, "Premium", {}},
      {"BottomTier", true, std::nullopt,
       {"VLM enabled in profile but hardware tier is Bottom (requires Premium); skipping"}},
      {"StandardTier", true, "Standard",
       {"VLM enabled in profile but hardware tier is Standard (requires Premium); skipping"}},
      {"PremiumWithoutModel", true, "Premium",
       {"VLM enabled in profile but no model loaded (VLM_MODEL_PATH unset); skipping"}},
  };
  // The ids are out of alphabetical order and one score is negative, so sorting by id or dropping
  // low scores would show.
  const std::vector<RankedPhoto> ranked = {{"b", 2.0F}, {"a", 1.0F}, {"c", -1.0F}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScopedEnv tier("LUMENFOLD_TIER_OVERRIDE", c.tier);
    auto profile = cull_test::plain_profile();
    profile.vlm.enabled = c.enabled;
    lib::AppState state;
    lf_test::LogCapture capture;
    const auto result = vlm_rerank_step(ranked, {}, nullptr, profile, state.cancel_flag_for("eng-1"));
    capture.stop();
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result.value(), ranked);
    EXPECT_EQ(culling_lines(capture), c.lines);
  }
}

TEST(BurstStep, ClustersOnlyWhenBurstDiversityIsOn) {
  cull_test::Engagement e;
  e.add_student_photo("a", "S1", 0, "2024-05-01T10:00:00.000Z", "body-1");
  e.add_student_photo("b", "S1", 1, "2024-05-01T10:00:00.400Z", "body-1");
  const auto rows = e.rows();
  // The second photo has no image, so there are no two pictures to compare and the capture times
  // have to join the pair.
  const std::vector<std::optional<media::Image>> previews = {cull_test::bands(cull_test::k_band_orders[0]),
                                                             std::nullopt};
  auto profile = cull_test::plain_profile();
  // Switched off, the step gives no clusters at all rather than one burst per photo.
  EXPECT_FALSE(burst_step(rows, previews, profile));

  profile.pick_policy.burst_diversity_enabled = true;
  // The photos are 400 ms apart on the same body, well inside this threshold.
  profile.pick_policy.burst_temporal_threshold_ms = 1500;
  const auto clusters = burst_step(rows, previews, profile);
  ASSERT_TRUE(clusters);
  EXPECT_EQ(clusters->burst_index, (std::vector<std::size_t>{0, 0}));
  EXPECT_EQ(clusters->burst_sizes, (std::vector<std::size_t>{2}));
}

TEST(BuildBurstWrites, GivesAnIndexOnlyToPhotosInABurstOfTwoOrMore) {
  std::vector<cache::manifest::PhotoRow> rows(4);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i].id = "p" + std::to_string(i);
  policy::BurstClusters clusters;
  clusters.photo_ids = {"p0", "p1", "p2"};   // one fewer than the rows
  // p0 and p2 share burst 0, whose size is 2; p1 is alone in burst 1.
  clusters.burst_index = {0, 1, 0};
  clusters.burst_sizes = {2, 1};
  clusters.num_bursts = 2;
  const auto writes = build_burst_writes(rows, clusters);
  // p3 has no cluster entry and gets no write, whereas the lone p1 does get one, with an empty
  // index.
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].burst_index, 0);
  EXPECT_EQ(writes[1].burst_index, std::nullopt);
  EXPECT_EQ(writes[2].burst_index, 0);

  clusters.burst_index = {0, 5, 0};  // an index without a size entry
  // Index 5 lies beyond the two sizes and has to count as no burst instead of being read out of
  // range.
  EXPECT_EQ(build_burst_writes(rows, clusters)[1].burst_index, std::nullopt);
  EXPECT_TRUE(build_burst_writes(rows, std::nullopt).empty());
}

}  // namespace
}  // namespace imaging::culling
