/*
 * Checks how per-photo results become scored photos and manifest rows, and how a burst with
 * several keepers is reported. Results are matched to the ranking and to the verdict lists by
 * photo id, so the inputs are ordered differently on purpose. The burst check returns nothing to
 * compare, so its outcome is read from the captured error log.
 */
#include "imaging/culling/bucket.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "logging/log_capture.hpp"

namespace imaging::culling {
namespace {

using cache::manifest::BurstWrite;
using cache::manifest::CullDecision;

TEST(BuildScoredPhotos, FallsBackToTheStoredTextThenToZeros) {
  // These values are exact in binary, so they can be compared for equality after the trip through
  // JSON text.
  const signals::FaceSignals stored{0.25F, 0.5F, 10.0F, -5.0F, 2.0F, 0.75F};
  std::vector<PhotoPipelineResult> results(4);
  results[0].photo_id = "direct";
  results[0].signals = signals::FaceSignals{0.9F, 0.1F, 0, 0, 0, 0};
  results[0].eyes = ml::EyeState{0.8F, 0.7F, true};
  results[0].analysis_complete = true;
  // Only the text is set here, so the signals have to be parsed back from it.
  results[1].photo_id = "from-text";
  results[1].face_signals_json = signals::face_signals_json(stored);
  results[1].analysis_complete = true;
  results[2].photo_id = "bad-text";
  results[2].face_signals_json = "{not json";
  results[2].analysis_complete = false;
  results[3].photo_id = "nothing";
  // The order differs from that of the results, and "unknown" has no result, so a lookup by
  // position would fail.
  const std::vector<signals::RankedPhoto> ranked = {
      {"from-text", 2.0F}, {"direct", 1.0F}, {"bad-text", 0.5F}, {"nothing", -1.0F}, {"unknown", -2.0F}};

  const auto scored = build_scored_photos(ranked, results);

  ASSERT_EQ(scored.size(), 5u);
  // The output follows the ranking, not the results: "from-text" is first here but second there.
  EXPECT_EQ(scored[0].photo_id, "from-text");
  EXPECT_EQ(scored[0].score, 2.0F);
  EXPECT_EQ(scored[0].signals, stored);
  EXPECT_EQ(scored[1].signals, *results[0].signals);
  EXPECT_EQ(scored[1].eye_state.left_open, 0.8F);
  EXPECT_TRUE(scored[1].eye_state.used_cnn);
  // Text that cannot be parsed gives zero signals; the photo stays in the list and keeps its
  // score.
  EXPECT_EQ(scored[2].signals, signals::FaceSignals{});
  EXPECT_FALSE(scored[2].analysis_complete);
  EXPECT_EQ(scored[3].eye_state.left_open, 0.0F);
  EXPECT_FALSE(scored[3].eye_state.used_cnn);
  // The flag was left unset for "nothing", so a result that exists but never finished counts as
  // incomplete.
  EXPECT_FALSE(scored[3].analysis_complete);
  // A ranked photo without a result counts as fully analysed.
  EXPECT_TRUE(scored[4].analysis_complete);
}

TEST(VerdictRows, KeptWinsOverRejectedAndEverythingElseIsUndecided) {
  std::vector<PhotoPipelineResult> results(3);
  results[0].photo_id = "both";
  results[0].score = 2.5;
  results[1].photo_id = "rejected";
  results[2].photo_id = "listed-nowhere";
  results[2].face_signals_json = "{}";
  // "both" stands in the kept and the rejected list; a lookup that tried the rejected list first
  // would give it -1 instead of 5.
  policy::CullDecisions decisions{{"both"}, {"rejected", "both"}, {}, false};

  const auto rows = verdict_rows(results, decisions);

  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].cull_decision, CullDecision::Kept);
  EXPECT_EQ(rows[0].xmp_rating, 5);
  EXPECT_EQ(rows[0].cull_score, 2.5);
  EXPECT_EQ(rows[1].cull_decision, CullDecision::Rejected);
  EXPECT_EQ(rows[1].xmp_rating, -1);
  EXPECT_EQ(rows[2].cull_decision, CullDecision::Undecided);
  // An undecided photo has no rating at all, which keeps it apart from the -1 of a rejected one.
  EXPECT_EQ(rows[2].xmp_rating, std::nullopt);
  EXPECT_EQ(rows[2].face_signals_json, "{}");
}

TEST(OneKeeperPerBurst, NamesEachBurstWithMoreThanOneKeeper) {
  // Bursts 0 and 1 have two photos each, and "d" belongs to none.
  const std::vector<BurstWrite> writes = {{"a", 0}, {"b", 0}, {"c", 1}, {"d", std::nullopt}, {"e", 1}};
  struct Case {
    std::vector<std::string> kept;
    std::vector<std::string> errors;
  };
  // In the first case a and c are the single keepers of their bursts and d counts against no
  // burst. In the second, a and b share burst 0, so one burst is reported, while c is alone in
  // burst 1 because e is not kept.
  const std::vector<Case> cases = {
      {{"a", "c", "d"}, {}},
      {{"a", "b", "c"},
       {R"(one-keeper-per-burst invariant violated: 1 burst(s) have multiple keepers — ["burst 0: [\"a\", \"b\"]"])"}},
  };
  for (const auto& c : cases) {
    lf_test::LogCapture capture;
    assert_one_keeper_per_burst(policy::CullDecisions{c.kept, {}, {}, false}, writes);
    capture.stop();
    std::vector<std::string> errors;
    const std::string marker = "[imaging::culling][ERROR] ";
    for (const auto& event : capture.events())
      if (const auto at = event.message.find(marker); at != std::string::npos)
        errors.push_back(event.message.substr(at + marker.size()));
    EXPECT_EQ(errors, c.errors);
  }
}

}  // namespace
}  // namespace imaging::culling
