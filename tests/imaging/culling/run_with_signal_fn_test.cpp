/*
 * Runs the pipeline variant that takes the per-photo analysis as a function from the caller,
 * against a manifest held in memory. Photos are inserted and assigned to students, the run goes
 * over the buckets, and a sink keeps the typed events for comparison with the summary and the
 * stored rows. The previews do not exist, so the tests cover bucket order, totals and cancelling,
 * not the quality of verdicts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cache/manifest/buckets.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "imaging/culling/run.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"
#include "lib/app_state.hpp"
#include "support/temp_dir.hpp"

namespace imaging::culling {
namespace {

using cache::manifest::BucketConfidence;
using cache::manifest::CullDecision;
using cache::manifest::Manifest;

// Stores copies of the events, so they can be read after the run has ended and their counts
// compared as numbers instead of as JSON text.
struct SignalRunSink final : CullEventSink {
  std::vector<CullProgressEvent> progress_events;
  std::vector<CullCancelledEvent> cancelled_events;
  void progress(const CullProgressEvent& event) override { progress_events.push_back(event); }
  void cancelled(const CullCancelledEvent& event) override { cancelled_events.push_back(event); }
};

// Two steps: the row is inserted first and the bucket assignment then updates it by id.
// ASSERT_TRUE needs a function returning void, and on failure it leaves just this helper, so the
// calling test carries on with the photo missing or unassigned.
void add_photo(const Manifest& manifest, const std::string& id, std::optional<std::string> student,
               BucketConfidence confidence) {
  cache::manifest::NewPhotoRow photo;
  photo.id = id;
  photo.engagement_id = "scratch";
  photo.preview_path = "/no/such/preview/" + id + ".jpg";
  photo.capture_time = "2026-05-01T10:00:00Z";
  photo.exif_json = "{}";
  ASSERT_TRUE(cache::manifest::photos::insert_photo(manifest, photo));
  ASSERT_TRUE(cache::manifest::buckets::update_bucket_assignment(manifest, id, student, confidence));
}

// The caller's function is the only per-photo work: no model is loaded, the
// unassigned photo is left alone and the run's totals start at zero.
TEST(CullWithSignalFunction, RunsTheBucketsWithTheCallersFunctionOnly) {
  auto opened = Manifest::open_in_memory();
  ASSERT_TRUE(opened);
  // Refers into the result above, which must stay alive for as long as the manifest is used.
  const Manifest& manifest = *opened;
  // Inserted before the kid_01 photos on purpose of order: the run must go by bucket key, so
  // kid_01 still comes first.
  add_photo(manifest, "b-1", "kid_02", BucketConfidence::High);
  add_photo(manifest, "a-1", "kid_01", BucketConfidence::High);
  add_photo(manifest, "a-2", "kid_01", BucketConfidence::ManualOverride);
  add_photo(manifest, "loose", std::nullopt, BucketConfidence::Unassigned);

  auto profile = signals::load_default_profile("lifestyle");
  ASSERT_TRUE(profile);
  // The check inside is an EXPECT because ASSERT would need a lambda that returns void, and this
  // one returns a Result.
  const SignalFunction signal = [](const cache::manifest::PhotoRow&, const media::Image* image,
                                    const signals::ScoringProfile&) -> base::Result<FaceStackOutput,
                                                                                     errors::ImagingError> {
    EXPECT_EQ(image, nullptr);  // the previews do not exist
    return FaceStackOutput{};
  };
  lib::AppState state;
  SignalRunSink sink;
  auto summary = run_cull_pipeline_with_signal_fn("scratch", *profile, manifest, state, sink, signal, nullptr);
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(summary->buckets, 2u);
  // Counts the loose photo as well, 2 + 1 + 1, although it gets no verdict. The verdict totals in
  // the last event therefore add up to 3, one less than this.
  EXPECT_EQ(summary->photos, 4u);

  ASSERT_EQ(sink.progress_events.size(), 2u);
  EXPECT_TRUE(sink.cancelled_events.empty());
  const auto& first = sink.progress_events[0];
  const auto& last = sink.progress_events[1];
  EXPECT_EQ(first.completed_buckets, 1u);
  EXPECT_EQ(first.total_buckets, 2u);
  EXPECT_EQ(first.kept + first.rejected + first.review, 2u);  // kid_01 first: nothing carried in
  EXPECT_EQ(last.completed_buckets, 2u);
  EXPECT_EQ(last.kept + last.rejected + last.review, 3u);

  auto rows = cache::manifest::photos::list_by_engagement(manifest, "scratch");
  ASSERT_TRUE(rows);
  // Any verdict will do for the bucketed photos; what matters is that they left Pending and that
  // "loose" did not.
  for (const auto& row : *rows) {
    if (row.id == "loose")
      EXPECT_EQ(row.cull_decision, CullDecision::Pending);
    else
      EXPECT_NE(row.cull_decision, CullDecision::Pending) << row.id;
  }
}

TEST(CullWithSignalFunction, CancelFlagStopsBeforeTheFirstBucket) {
  auto opened = Manifest::open_in_memory();
  ASSERT_TRUE(opened);
  add_photo(*opened, "a-1", "kid_01", BucketConfidence::High);
  auto profile = signals::load_default_profile("studio");
  ASSERT_TRUE(profile);
  const SignalFunction signal = [](const cache::manifest::PhotoRow&, const media::Image*,
                                   const signals::ScoringProfile&) -> base::Result<FaceStackOutput,
                                                                                    errors::ImagingError> {
    return FaceStackOutput{};
  };
  lib::AppState state;
  // The flag is raised under the same engagement id that the run gets, and before the run starts,
  // so the first check already finds it.
  state.cancel_flag_for("scratch")->store(true);
  SignalRunSink sink;
  auto summary = run_cull_pipeline_with_signal_fn("scratch", *profile, *opened, state, sink, signal, nullptr);
  ASSERT_FALSE(summary);
  EXPECT_EQ(summary.error().kind(), errors::ImagingErrorKind::PipelineCancelled);
  // A cancel is told twice, as an error to the caller and as one event to the sink. The size is
  // asserted before the element is read.
  ASSERT_EQ(sink.cancelled_events.size(), 1u);
  EXPECT_EQ(sink.cancelled_events[0].completed_buckets, 0u);
}

}  // namespace
}  // namespace imaging::culling
