/*
 * Exercises the culling run in layers: the split of rows into buckets, the loop that decides and
 * stores each bucket, and the whole pipeline with model files loaded. Loop tests seed an
 * engagement, script a score per photo through FakeAnalysis, run, and then compare the recorded
 * events, the summary and the rows read back. Rows are partitioned before the loop starts, so
 * seeding and direct column edits have to come first. The cancel flag lives in AppState and
 * outlasts a run, so a state must not be reused after a case has raised it.
 */
#include "imaging/culling/run.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "cull_fixture.hpp"
#include "logging/log_capture.hpp"
#include "support/test_models.hpp"

namespace imaging::culling {
namespace {

using cache::manifest::CullDecision;
using cull_test::FakeAnalysis;
using cull_test::FakeFace;
using cull_test::Seed;

// The expected event texts spell the id out as "eng-1", so this constant has to stay equal to that
// literal.
constexpr const char* k_eng = test_support::k_fixture_engagement;

// Keeps the order of the rows, so comparing the result with a list checks sorting as well as
// membership.
std::vector<std::string> ids_of(const std::vector<cache::manifest::PhotoRow>& rows) {
  std::vector<std::string> ids;
  for (const auto& row : rows) ids.push_back(row.id);
  return ids;
}

// What a run wrote into one row.
struct Verdict {
  CullDecision decision;
  std::optional<std::int64_t> rating;
  std::optional<double> score;
  std::optional<std::string> json;
  // Scores are compared exactly, without a tolerance. That works because 3.0, 2.5 and 0.5 have
  // exact float and double forms; a score such as 0.1F would differ from the double 0.1 once
  // widened.
  bool operator==(const Verdict&) const = default;
};

// Lets googletest print a readable verdict when a comparison fails, with NULL for an empty column,
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Verdict& v) {
  return out << cache::manifest::to_text(v.decision) << " rating=" << (v.rating ? std::to_string(*v.rating) : "NULL")
             << " score=" << (v.score ? std::to_string(*v.score) : "NULL") << " json=" << v.json.value_or("NULL");
}

Verdict verdict_of(const cache::manifest::PhotoRow& row) {
  return {row.cull_decision, row.xmp_rating, row.cull_score, row.face_signals_json};
}

// The state of a seeded photo that no run has written to. Comparing with it shows that a failed or
// stopped run left all four columns alone, not just the decision.
const Verdict k_untouched{CullDecision::Pending, std::nullopt, std::nullopt, std::nullopt};

// The record expected in rows whose analysis gave a face, whatever their score. It goes through
// the production writer, so these tests do not depend on the JSON layout.
std::string signals_json() {
  return signals::face_signals_json(signals::FaceSignals{0.5F, 0.8F, 1.0F, -2.0F, 0.25F, 0.125F});
}

// Partitions the rows as they are stored at the moment of the call, so edits made to the
// engagement beforehand are seen. The unassigned rows of the partition are dropped here; the
// counts passed in stand for them and are the starting totals of the run.
base::Result<CullSummary, errors::ImagingError> run_loop(const cull_test::Engagement& engagement, lib::AppState& state,
                                                         cull_test::RecordingSink& sink, const SignalFunction& analysis,
                                                         const signals::ScoringProfile& profile,
                                                         UnassignedCounts unassigned = {}) {
  auto partition = partition_photos(engagement.rows());
  return run_bucket_loop(k_eng, partition.buckets, unassigned, profile, engagement.manifest(), analysis, nullptr,
                         state, sink, std::chrono::steady_clock::now());
}

// Keys compare byte by byte: "S10" precedes "S2" because '1' is less than '2', and capitals
// precede "s1". The catch-all "unknown" is sorted like any other key, which is why "v1" comes
// after it. The two by-hand rows appear in neither a bucket nor the unassigned list, whichever of
// the two their confidence would have pointed to.
TEST(PartitionPhotos, BucketsByKeyInByteOrderAndSetsAsideThePhotosWithoutAStudent) {
  cull_test::Engagement e;
  e.add({"s2-late", "2024-05-01T10:00:09Z", "S2", "high"});
  e.add({"s2-early", "2024-05-01T10:00:01Z", "S2", "high"});
  e.add({"s10", "2024-05-01T10:00:02Z", "S10", "manual_override"});
  e.add({"lower", "2024-05-01T10:00:03Z", "s1", "high"});
  e.add({"no-student", "2024-05-01T10:00:04Z", std::nullopt, "high"});
  e.add({"after-unknown", "2024-05-01T10:00:05Z", "v1", "high"});
  e.add({"unassigned", "2024-05-01T10:00:06Z", "S2", "unassigned"});
  e.add({"null-confidence", "2024-05-01T10:00:07Z", "S2", std::nullopt});
  e.add({"by-hand", "2024-05-01T10:00:08Z", "S2", "high", std::nullopt, true});
  e.add({"by-hand-unassigned", "2024-05-01T10:00:00Z", std::nullopt, std::nullopt, std::nullopt, true});

  const auto partition = partition_photos(e.rows());

  std::vector<std::string> keys;
  for (const auto& [key, rows] : partition.buckets) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"S10", "S2", "s1", "unknown", "v1"}));
  EXPECT_EQ(ids_of(partition.buckets.at("S2")), (std::vector<std::string>{"s2-early", "s2-late"}));
  EXPECT_EQ(ids_of(partition.buckets.at("unknown")), (std::vector<std::string>{"no-student"}));
  EXPECT_EQ(ids_of(partition.unassigned), (std::vector<std::string>{"unassigned", "null-confidence"}));
}

// googletest builds a new fixture for each test, so a raised flag or a recorded event does not
// leak into the next one. Tests that loop over cases share these members between iterations, and
// therefore create their own engagement and sink inside the loop.
class BucketLoop : public testing::Test {
 protected:
  cull_test::Engagement e;
  lib::AppState state;
  cull_test::RecordingSink sink;
  const signals::ScoringProfile profile = cull_test::plain_profile();
};

TEST_F(BucketLoop, WritesEachBucketReportsItAndSumsTheRun) {
  // A NaN score must not slip through the comparisons as a keep: the photo ends up rejected and
  // its score reads back as NULL, while its signals are still stored.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  e.add_student_photo("a-keep", "S1", 0, "2024-05-01T10:00:01Z");
  e.add_student_photo("b-second", "S1", 1, "2024-05-01T10:00:02Z");
  e.add_student_photo("c-weak", "S1", 2, "2024-05-01T10:00:03Z");
  e.add_student_photo("d-fails", "S1", 3, "2024-05-01T10:00:04Z");
  e.add_student_photo("f-nan", "S1", 4, "2024-05-01T10:00:05Z");
  e.add_student_photo("e-only", "S2", 0, "2024-05-01T10:00:06Z");
  // What an earlier run left on the photo that now fails.
  e.set("d-fails", "cull_decision = 'kept', cull_score = 9.0, xmp_rating = 5, face_signals_json = '{}'");
  FakeAnalysis analysis({{"a-keep", {3.0F}},
                         {"b-second", {2.5F}},
                         {"c-weak", {0.5F}},
                         {"d-fails", {0.0F, true, true}},
                         {"f-nan", {nan}},
                         {"e-only", {0.5F}}});

  // The counts mean two photos already handled, one rejected and one undecided. S1 adds one keep,
  // two rejects (c-weak, f-nan) and two for review (b-second, d-fails), so the first event shows
  // 1, 3 and 3; S2 adds one more reject.
  const auto summary = run_loop(e, state, sink, analysis.function(), profile, {2, 1, 1});

  ASSERT_TRUE(summary) << summary.error().message();
  // Totals in the events run on from bucket to bucket instead of restarting. S2 ends with no kept
  // photo and is named as low coverage; S1 has one keep and its event leaves that key out.
  EXPECT_EQ(sink.events(),
            (std::vector<std::string>{
                R"(cull-progress {"engagementId":"eng-1","completedBuckets":1,"totalBuckets":2,"currentPhase":"writing","kept":1,"rejected":3,"review":3,"reshootBuckets":0})",
                R"(cull-progress {"engagementId":"eng-1","completedBuckets":2,"totalBuckets":2,"currentPhase":"writing","kept":1,"rejected":4,"review":3,"reshootBuckets":0,"lowCoverageStudentId":"S2"})",
            }));
  // The photo total of 8 is the six seeded here plus the two carried in. The elapsed time varies
  // between runs, so it is copied from the result to let the other fields be compared in one go.
  CullSummary expected{2, 8, 1, 4, 3, 1, 0, {"S2"}, summary->elapsed_ms};
  EXPECT_EQ(summary.value(), expected);

  const auto json = signals_json();
  EXPECT_EQ(verdict_of(e.photo("a-keep")), (Verdict{CullDecision::Kept, 5, 3.0, json}));
  // Good enough to keep but beyond the target: left for review.
  EXPECT_EQ(verdict_of(e.photo("b-second")), (Verdict{CullDecision::Undecided, std::nullopt, 2.5, json}));
  EXPECT_EQ(verdict_of(e.photo("c-weak")), (Verdict{CullDecision::Rejected, -1, 0.5, json}));
  // The failed photo counts as undecided, and its old score 9.0, rating 5 and '{}' are cleared, so
  // nothing from the earlier run can be taken for a result of this one.
  EXPECT_EQ(verdict_of(e.photo("d-fails")), (Verdict{CullDecision::Undecided, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(verdict_of(e.photo("f-nan")), (Verdict{CullDecision::Rejected, -1, std::nullopt, json}));
  EXPECT_EQ(verdict_of(e.photo("e-only")), (Verdict{CullDecision::Rejected, -1, 0.5, json}));
}

TEST_F(BucketLoop, APhotoWhosePreviewDoesNotDecodeGoesToReviewUnanalysed) {
  // The capture has to start before the run and is stopped before its events are read below.
  lf_test::LogCapture capture;
  e.add_student_photo("good", "S1", 0);
  e.add({"missing", "2024-05-01T10:00:01Z", "S1", "high"});  // no file written
  e.add({"garbled", "2024-05-01T10:00:02Z", "S1", "high"}, ".jpg");
  media_fixtures::write_file(e.preview("garbled", ".jpg"), std::string("not a jpeg"));
  // A bucket in which nothing decodes is still decided and written.
  e.add({"gone-1", "2024-05-01T10:00:03Z", "S2", "high"});
  e.add({"gone-2", "2024-05-01T10:00:04Z", "S2", "high"});
  // Without an image the stand-in would answer "no face", which the policy
  // rejects; such a photo must reach review instead.
  e.set("gone-1", "cull_score = 1.5, xmp_rating = 5, face_signals_json = '{}'");
  // Just the decodable photo has a scripted answer. The checks on seen_with_image and
  // seen_without_image then show that the other four were not handed to the analysis at all.
  FakeAnalysis analysis({{"good", {3.0F}}});

  const auto summary = run_loop(e, state, sink, analysis.function(), profile);
  capture.stop();

  ASSERT_TRUE(summary) << summary.error().message();
  // The four are missing, garbled, gone-1 and gone-2. Each counts both as failed and as undecided,
  // so failed overlaps the verdict totals and must not be added to them.
  EXPECT_EQ(summary->failed, 4u);
  EXPECT_EQ(summary->undecided, 4u);
  EXPECT_EQ(summary->kept, 1u);
  EXPECT_EQ(summary->rejected, 0u);
  EXPECT_EQ(analysis.seen_with_image(), (std::set<std::string>{"good"}));
  EXPECT_TRUE(analysis.seen_without_image().empty());
  for (const char* id : {"missing", "garbled", "gone-1", "gone-2"})
    EXPECT_EQ(verdict_of(e.photo(id)), (Verdict{CullDecision::Undecided, std::nullopt, std::nullopt, std::nullopt}))
        << id;
  EXPECT_EQ(e.photo("good").cull_decision, CullDecision::Kept);

  std::size_t decode_warnings = 0;
  for (const auto& event : capture.events()) {
    if (event.message.find("preview decode failed for photo=") == std::string::npos) continue;
    ++decode_warnings;
    EXPECT_NE(event.message.find("— skipping inference + burst clustering"), std::string::npos) << event.message;
  }
  // One warning per photo: a count above four would mean that a preview was tried or reported
  // twice.
  EXPECT_EQ(decode_warnings, 4u);
}

// Neighbours 500 ms apart lie within the 1500 ms limit, so the first three photos form burst 0,
// while gaps of minutes leave singles. Once a bucket holds a real burst, its singles are written
// too and their old index becomes NULL. If each burst is a single, or clustering is off, the
// column is not touched.
TEST_F(BucketLoop, WritesBurstIndicesOnlyWhenABurstHoldsTwoOrMorePhotos) {
  struct Case {
    const char* name;
    bool diversity;
    std::vector<std::string> times;  // per photo, one camera body
    // Read with the same index as times and without a bounds check, so both lists need the same
    // length.
    std::vector<std::optional<std::int64_t>> expected;
  };
  // A stored value that differs from both outcomes of a write here, 0 and NULL, so a 7 read back
  // proves that the column was left alone.
  const std::optional<std::int64_t> earlier = 7;
  const std::vector<Case> cases = {
      {"ThreeInABurstAndTwoSingles",
       true,
       {"2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00.500Z", "2024-05-01T10:00:01.000Z", "2024-05-01T10:05:00Z",
        "2024-05-01T10:10:00Z"},
       {0, 0, 0, std::nullopt, std::nullopt}},
      {"EveryBurstASingle",
       true,
       {"2024-05-01T10:00:00Z", "2024-05-01T10:05:00Z", "2024-05-01T10:10:00Z"},
       {earlier, earlier, earlier}},
      {"ClusteringOff", false, {"2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00.500Z"}, {earlier, earlier}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cull_test::Engagement engagement;
    // Each case changes its own copy, because the fixture's profile is const and shared by the
    // iterations.
    auto profile_with_bursts = profile;
    profile_with_bursts.pick_policy.burst_diversity_enabled = c.diversity;
    profile_with_bursts.pick_policy.burst_hamming_threshold = 10;
    profile_with_bursts.pick_policy.burst_temporal_threshold_ms = 1500;
    std::map<std::string, FakeFace> faces;
    for (std::size_t i = 0; i < c.times.size(); ++i) {
      const auto id = "p" + std::to_string(i);
      engagement.add_student_photo(id, "S1", i, c.times[i], "body-1");
      engagement.set(id, "burst_index = 7");
      faces[id] = {3.0F};
    }
    FakeAnalysis analysis(faces);
    cull_test::RecordingSink events;
    const auto summary = run_loop(engagement, state, events, analysis.function(), profile_with_bursts);
    ASSERT_TRUE(summary) << summary.error().message();
    for (std::size_t i = 0; i < c.times.size(); ++i)
      EXPECT_EQ(engagement.photo("p" + std::to_string(i)).burst_index, c.expected[i]) << i;
  }
}

// The flag takes effect between buckets, not inside one. Raised while p2 is analysed, it still
// lets S2 be written and reported, and the cancel event then says 2. Raised during the last bucket
// it has no next bucket to stop, so the run succeeds with three buckets and sends no cancel event.
TEST_F(BucketLoop, StopsForACancelRequestBeforeTheNextBucket) {
  struct Case {
    const char* name;
    std::optional<std::string> cancel_in;  // the photo whose analysis sets the flag; none: set before the run
    std::vector<std::string> events;
    std::vector<std::string> written;  // photos with a verdict afterwards
    bool cancelled;
  };
  const std::string progress = R"(cull-progress {"engagementId":"eng-1","completedBuckets":)";
  const std::string rest = R"(,"totalBuckets":3,"currentPhase":"writing","kept":)";
  // One number serves as both completedBuckets and kept, because each bucket holds a single photo
  // scoring 3.0 that is kept.
  auto progress_after = [&](int k) {
    return progress + std::to_string(k) + rest + std::to_string(k) + R"(,"rejected":0,"review":0,"reshootBuckets":0})";
  };
  auto cancelled_after = [](int k) {
    return R"(cull-cancelled {"engagementId":"eng-1","completedBuckets":)" + std::to_string(k) + "}";
  };
  const std::vector<Case> cases = {
      {"BeforeTheFirstBucket", std::nullopt, {cancelled_after(0)}, {}, true},
      {"DuringTheSecondBucket",
       "p2",
       {progress_after(1), progress_after(2), cancelled_after(2)},
       {"p1", "p2"},
       true},
      {"DuringTheLastBucket", "p3", {progress_after(1), progress_after(2), progress_after(3)}, {"p1", "p2", "p3"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    cull_test::Engagement engagement;
    // Needed for each case: the flag stays raised after a run and would stop the next case before
    // its first bucket.
    lib::AppState fresh_state;
    for (int k = 1; k <= 3; ++k) engagement.add_student_photo("p" + std::to_string(k), "S" + std::to_string(k), 0);
    FakeAnalysis analysis({{"p1", {3.0F}}, {"p2", {3.0F}}, {"p3", {3.0F}}});
    const auto flag = fresh_state.cancel_flag_for(k_eng);
    if (c.cancel_in) {
      // The id is copied into the callback, while the flag is held by reference. Both the flag and
      // the callback live until the end of this iteration, which covers the run.
      analysis.on_call([&, id = *c.cancel_in](const std::string& photo) {
        if (photo == id) flag->store(true);
      });
    } else {
      flag->store(true);
    }
    cull_test::RecordingSink events;
    const auto summary = run_loop(engagement, fresh_state, events, analysis.function(), profile);

    EXPECT_EQ(events.events(), c.events);
    if (c.cancelled) {
      ASSERT_FALSE(summary);
      EXPECT_EQ(summary.error().kind(), errors::ImagingErrorKind::PipelineCancelled);
      EXPECT_EQ(summary.error().message(), "Pipeline cancelled");
    } else {
      ASSERT_TRUE(summary) << summary.error().message();
      EXPECT_EQ(summary->buckets, 3u);
    }
    for (int k = 1; k <= 3; ++k) {
      const auto id = "p" + std::to_string(k);
      // Photos outside the list must still be Pending, so a bucket written after the cancel would
      // fail the case as surely as one that was lost.
      const bool written = std::find(c.written.begin(), c.written.end(), id) != c.written.end();
      EXPECT_EQ(engagement.photo(id).cull_decision, written ? CullDecision::Kept : CullDecision::Pending) << id;
    }
    EXPECT_TRUE(flag->load());  // the run never clears the flag
  }
}

TEST_F(BucketLoop, AFailedBucketTransactionStopsTheRunAndKeepsTheBucketsBefore) {
  e.add_student_photo("a", "S1", 0, "2024-05-01T10:00:01Z");
  e.add_student_photo("b", "S2", 1, "2024-05-01T10:00:02Z");
  e.add_student_photo("c", "S2", 2, "2024-05-01T10:00:03Z");
  // The partition is taken before the row is deleted, so the loop still holds a photo that the
  // manifest no longer has. run_loop would read the rows too late for that, hence the direct call.
  auto partition = partition_photos(e.rows());
  test_support::execute_sql(e.path(), "DELETE FROM photos WHERE id = 'c';");
  FakeAnalysis analysis({{"a", {3.0F}}, {"b", {3.0F}}, {"c", {3.0F}}});

  const auto summary = run_bucket_loop(k_eng, partition.buckets, {}, profile, e.manifest(), analysis.function(),
                                       nullptr, state, sink, std::chrono::steady_clock::now());

  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().kind(), errors::ImagingErrorKind::ManifestFailure);
  EXPECT_EQ(summary.error().message(), "Photo not found: c");
  // S1 was committed and reported before the failure; S2 sends no progress event, so a listener
  // does not count a bucket that was not stored.
  ASSERT_EQ(sink.events().size(), 1u);
  EXPECT_NE(sink.events()[0].find(R"("completedBuckets":1,)"), std::string::npos);
  EXPECT_EQ(e.photo("a").cull_decision, CullDecision::Kept);
  // b shares its bucket with the deleted c. A bucket is stored as a whole or not at all, so b
  // keeps its seeded state although its own row exists.
  EXPECT_EQ(verdict_of(e.photo("b")), k_untouched);
}

TEST_F(BucketLoop, WithoutBucketsReportsNothing) {
  // The flag is never read when there is no bucket.
  state.cancel_flag_for(k_eng)->store(true);
  FakeAnalysis analysis({});
  // The carried counts still reach the summary: three photos, two rejected and one undecided, with
  // zero buckets.
  const auto summary = run_loop(e, state, sink, analysis.function(), profile, {3, 2, 1});
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_TRUE(sink.events().empty());
  CullSummary expected{0, 3, 0, 2, 1, 0, 0, {}, summary->elapsed_ms};
  EXPECT_EQ(summary.value(), expected);
}

// Loading the models comes before the first verdict, including those for photos without a student.
// Both rows are checked because the two kinds are decided in separate steps, and "loose" would be
// the first to change if the order were swapped.
TEST(CullPipeline, AModelThatCannotBeLoadedEndsTheRunBeforeAnythingIsWritten) {
  cull_test::Engagement e;
  e.add_student_photo("a", "S1", 0);
  e.add({"loose", "2024-05-01T10:00:01Z", std::nullopt, "unassigned"});
  lib::AppState state;
  cull_test::RecordingSink sink;
  const auto profile = cull_test::plain_profile();

  const auto summary = run_cull_pipeline(k_eng, profile, e.manifest(), CullModelPaths{}, state, sink);

  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().message(),
            "Required model file is missing or path not configured: CenterFace model path not configured");
  EXPECT_TRUE(sink.events().empty());
  EXPECT_EQ(verdict_of(e.photo("a")), k_untouched);
  EXPECT_EQ(verdict_of(e.photo("loose")), k_untouched);
}

// A 128 x 96 picture of one colour; with `face`, a bright red cell that the
// test detector takes for a face.
media::Image picture(std::uint8_t g, std::uint8_t b, bool face) {
  media::Image image{128, 96, 3, std::vector<std::uint8_t>(128 * 96 * 3)};
  // Steps over whole pixels of three bytes and sets green and blue. Red stays at the zero the
  // vector was filled with, so red is bright in the face cell alone.
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) image.pixels[i + 1] = g, image.pixels[i + 2] = b;
  if (face)
    for (std::uint32_t y = 40; y < 44; ++y)
      for (std::uint32_t x = 40; x < 44; ++x) {
        // Rows are packed without padding, so a pixel starts at (y * 128 + x) * 3; the corner at
        // 40, 40 is byte 15480.
        auto* p = image.pixels.data() + (static_cast<std::size_t>(y) * 128 + x) * 3;
        p[0] = 255, p[1] = 160, p[2] = 0;
      }
  return image;
}

// Five photos are seeded and four counted: two without a student, and two in the bucket S1. The
// by-hand photo stays out of the totals. The single progress event belongs to S1, as the photos
// without a student are decided without an event of their own.
TEST(CullPipeline, DecidesThePhotosWithoutAStudentThenTheBucketsThroughTheFaceModels) {
  cull_test::Engagement e;
  e.add({"loose-blank", "2024-05-01T10:00:00Z", std::nullopt, "unassigned"});
  e.add({"loose-face", "2024-05-01T10:00:01Z", std::nullopt, std::nullopt});
  e.add({"blank", "2024-05-01T10:00:02Z", "S1", "high"});
  e.add({"face", "2024-05-01T10:00:03Z", "S1", "high"});
  e.add({"by-hand", "2024-05-01T10:00:04Z", "S1", "high", std::nullopt, true});
  e.write_png("loose-blank", picture(160, 0, false));
  e.write_png("loose-face", picture(160, 0, true));
  e.write_png("blank", picture(160, 0, false));
  e.write_png("face", picture(255, 255, true));
  // This picture holds a face, so the photo would gain a score and signals if it were analysed.
  // Finding both still NULL at the end shows that it was passed over.
  e.write_png("by-hand", picture(255, 255, true));
  e.set("by-hand", "cull_decision = 'kept', xmp_rating = 5");
  const CullModelPaths paths{test_support::test_model("detector.onnx"), test_support::test_model("landmarker.onnx"),
                             test_support::test_model("open_closed_eye.onnx"),
                             test_support::test_model("expression_chosen.onnx"), std::nullopt};
  lib::AppState state;
  cull_test::RecordingSink sink;

  const auto summary = run_cull_pipeline(k_eng, cull_test::plain_profile(), e.manifest(), paths, state, sink);

  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(summary->buckets, 1u);
  EXPECT_EQ(summary->photos, 4u);
  EXPECT_EQ(summary->failed, 0u);
  EXPECT_EQ(summary->kept + summary->rejected + summary->undecided, 4u);
  ASSERT_EQ(sink.events().size(), 1u);
  EXPECT_NE(sink.events()[0].find(R"("completedBuckets":1,"totalBuckets":1,)"), std::string::npos);

  EXPECT_EQ(verdict_of(e.photo("loose-blank")), (Verdict{CullDecision::Rejected, -1, std::nullopt, std::nullopt}));
  // Without a student a face leads to review and a blank picture to rejection, and in both cases
  // neither score nor signals are stored.
  EXPECT_EQ(verdict_of(e.photo("loose-face")), (Verdict{CullDecision::Undecided, std::nullopt, std::nullopt, std::nullopt}));
  // Without a face the face stack gives nothing to store, and the policy's
  // closed-eyes rule rejects the all-zero signals.
  EXPECT_EQ(verdict_of(e.photo("blank")), (Verdict{CullDecision::Rejected, -1, std::nullopt, std::nullopt}));
  // The exact score depends on the model files, so the test asks for a stored score, stored
  // signals and some verdict, not for particular values.
  const auto face = e.photo("face");
  EXPECT_TRUE(face.cull_score.has_value());
  EXPECT_TRUE(face.face_signals_json.has_value());
  EXPECT_NE(face.cull_decision, CullDecision::Pending);
  EXPECT_EQ(verdict_of(e.photo("by-hand")), (Verdict{CullDecision::Kept, 5, std::nullopt, std::nullopt}));
}

// A lost claim is stricter than the cancel flag: the bucket being analysed is thrown away instead
// of finished. The claim is therefore checked again between the analysis of p2 and the write of
// S2, and a check at the start of the bucket alone would let p2 through.
TEST_F(BucketLoop, UnderAClaimNothingIsWrittenOnceTheClaimIsGoneOrTheEngagementLeftFinalizing) {
  struct Case {
    const char* name;
    bool release_claim;  // else the stored state goes back to collecting
  };
  for (const auto& c : {Case{"ClaimRemoved", true}, Case{"StateReset", false}}) {
    SCOPED_TRACE(c.name);
    cull_test::Engagement engagement;
    lib::AppState claims;
    // The run under a claim needs the stored state to be finalizing; without this row even S1
    // could not be expected to be written.
    test_support::execute_sql(engagement.path(),
                              "INSERT INTO engagement_state (engagement_id, state, created_at, updated_at) VALUES "
                              "('eng-1', 'finalizing', 'x', 'x');");
    for (int k = 1; k <= 2; ++k) engagement.add_student_photo("p" + std::to_string(k), "S" + std::to_string(k), 0);
    auto slot = claims.claim_cull(k_eng);
    ASSERT_TRUE(slot);
    // Holds the generation of this slot, so the run can tell its own claim from a later one. The
    // loop gets a pointer to it, so it has to outlive the call.
    const RunClaim claim{&claims, k_eng, slot->generation()};
    FakeAnalysis analysis({{"p1", {3.0F}}, {"p2", {3.0F}}});
    // A reset arrives while the second bucket is analysed.
    analysis.on_call([&](const std::string& photo) {
      if (photo != "p2") return;
      if (c.release_claim)
        claims.force_release_cull(k_eng);
      else
        test_support::execute_sql(engagement.path(), "UPDATE engagement_state SET state = 'collecting';");
    });
    auto partition = partition_photos(engagement.rows());
    cull_test::RecordingSink events;
    const auto summary = run_bucket_loop(k_eng, partition.buckets, {}, profile, engagement.manifest(),
                                         analysis.function(), nullptr, claims, events,
                                         std::chrono::steady_clock::now(), &claim);
    ASSERT_FALSE(summary);
    EXPECT_EQ(summary.error().kind(), errors::ImagingErrorKind::PipelineCancelled);
    EXPECT_EQ(engagement.photo("p1").cull_decision, CullDecision::Kept);
    EXPECT_EQ(verdict_of(engagement.photo("p2")), k_untouched);
    // The one event is the progress of S1. The run ends with the same error kind as a cancel but
    // sends no cancel event, and the cancel flag reads false.
    EXPECT_EQ(events.events().size(), 1u);
    EXPECT_FALSE(claims.cancel_flag_for(k_eng)->load());
  }
}

}  // namespace
}  // namespace imaging::culling
