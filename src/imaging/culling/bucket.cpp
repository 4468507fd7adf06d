/*
 * Takes one bucket of photo rows from preview files to pick decisions, and leaves storing them to
 * the caller. Decoding and analysis run in parallel over the rows; ranking, burst clustering and
 * the policy then follow in sequence. Row index ties the data together through decoding, analysis
 * and clustering, while the ranked list has its own order, so from there photos are matched by id.
 * A photo that fails on the way stays in the bucket as an incomplete result, which keeps the
 * results parallel to the rows.
 */
#include "imaging/culling/bucket.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "cache/manifest/debug_text.hpp"
#include "imaging/culling/bucket_steps.hpp"
#include "imaging/culling/policy/coverage.hpp"
#include "imaging/culling/preview_decode.hpp"
#include "imaging/timing.hpp"
#include "logging/log.hpp"
#include "runtime/data_parallel.hpp"

namespace imaging::culling {
namespace {

constexpr const char* k_target = "imaging::culling";

using cache::manifest::PhotoRow;
using Previews = std::vector<std::optional<media::Image>>;

std::string item_label(std::span<const PhotoRow> rows) { return rows.empty() ? "-" : rows.front().id; }

// The decoded previews in row order, and for each row that did not decode
// the decoder's reason. Only this bucket's previews are alive at a time.
struct DecodedPreviews {
  Previews images;
  std::vector<std::optional<std::string>> errors;
};

// Both vectors are sized up front and each task writes only slot i, so the workers need no lock
// and row order holds whatever order they finish in. Afterwards each row has either an image or an
// error, not both.
DecodedPreviews decode_previews(std::span<const PhotoRow> rows) {
  DecodedPreviews decoded{Previews(rows.size()), std::vector<std::optional<std::string>>(rows.size())};
  runtime::parallel_for(rows.size(), [&](std::size_t i) {
    const auto& row = rows[i];
    const auto timed = timing::scope(row.id, "cull.decode");
    auto image = decode_preview(row.preview_path);
    if (image) {
      decoded.images[i] = std::move(image).value();
      return;
    }
    LF_WARN(k_target, "preview decode failed for photo=" + row.id + ": " + image.error() +
                          " — skipping inference + burst clustering");
    decoded.errors[i] = image.error();
  });
  return decoded;
}

// A photo whose preview did not decode is not analysed at all: it goes to
// review like a photo whose analysis failed, instead of reaching the policy
// as a photo without a face (which the policy may reject unseen).
std::vector<PhotoAttempt> analyse_photos(std::span<const PhotoRow> rows, const DecodedPreviews& previews,
                                         const signals::ScoringProfile& profile,
                                         const SignalFunction& signal_function) {
  // Optional slots let the workers fill attempts by index without a placeholder result. Every path
  // through the task fills its slot, which the unchecked dereference in the loop below depends on.
  std::vector<std::optional<PhotoAttempt>> attempts(rows.size());
  runtime::parallel_for(rows.size(), [&](std::size_t i) {
    const auto& row = rows[i];
    if (previews.errors[i]) {
      attempts[i].emplace(base::fail(errors::ImagingError(errors::ImagingError::ImageCodec{*previews.errors[i]})));
      return;
    }
    // The image is lent by pointer, not copied; the previews must stay alive until the parallel
    // loop has ended.
    auto output = signal_function(row, previews.images[i] ? &*previews.images[i] : nullptr, profile);
    if (output) {
      attempts[i].emplace(pipeline_result(row.id, output.value()));
    } else {
      attempts[i].emplace(base::fail(std::move(output).error()));
    }
  });
  std::vector<PhotoAttempt> out;
  out.reserve(attempts.size());
  for (auto& attempt : attempts) out.push_back(std::move(*attempt));
  return out;
}

signals::FaceSignals signals_of(const PhotoPipelineResult& result) {
  // Prefers the signals held in memory and parses the JSON only when they are absent. With
  // neither, or with unreadable JSON, the photo gets default signals instead of an error.
  if (result.signals) return *result.signals;
  if (result.face_signals_json) {
    auto read = signals::face_signals_from_json(*result.face_signals_json);
    if (read) return read.value();
  }
  return {};
}

}  // namespace

PhotoPipelineResult pipeline_result(const std::string& photo_id, const FaceStackOutput& output) {
  PhotoPipelineResult result;
  // A NaN or infinite score is left out, so ranking and the stored row see "no score" and not a
  // number that cannot be ordered.
  if (std::isfinite(output.score)) result.score = static_cast<double>(output.score);
  result.photo_id = photo_id;
  if (output.best_signals) result.face_signals_json = signals::face_signals_json(*output.best_signals);
  result.signals = output.best_signals;
  result.eyes = output.best_eye_state;
  result.analysis_complete = output.all_faces_landmarked;
  return result;
}

RecoveredResults recover_failed_results(std::span<const PhotoRow> rows, std::vector<PhotoAttempt> attempts) {
  RecoveredResults recovered;
  const auto count = std::min(rows.size(), attempts.size());
  recovered.results.reserve(count);
  // Failed attempts keep their place: with three rows of which the second failed, three results
  // come back in row order and `failed` is 1. Dropping the entry instead would leave that photo
  // without a verdict row.
  for (std::size_t i = 0; i < count; ++i) {
    if (attempts[i]) {
      recovered.results.push_back(std::move(attempts[i]).value());
      continue;
    }
    ++recovered.failed;
    LF_WARN(k_target,
            "photo scoring failed for photo=" + rows[i].id + ": " + attempts[i].error().message() +
                " — routing to review (undecided) so the run continues");
    PhotoPipelineResult review;
    review.photo_id = rows[i].id;
    review.analysis_complete = false;
    recovered.results.push_back(std::move(review));
  }
  return recovered;
}

std::vector<policy::ScoredPhoto> build_scored_photos(std::span<const signals::RankedPhoto> ranked,
                                                     std::span<const PhotoPipelineResult> results) {
  std::unordered_map<std::string_view, const PhotoPipelineResult*> by_id;
  by_id.reserve(results.size());
  // The keys are views into the ids held by `results`, which must not be moved or changed while
  // the map is in use. If an id occurs twice, the later result wins.
  for (const auto& result : results) by_id.insert_or_assign(result.photo_id, &result);

  std::vector<policy::ScoredPhoto> scored;
  scored.reserve(ranked.size());
  for (const auto& entry : ranked) {
    policy::ScoredPhoto photo;
    photo.photo_id = entry.photo_id;
    photo.score = entry.score;
    const auto found = by_id.find(entry.photo_id);
    if (found != by_id.end()) {
      const auto& result = *found->second;
      photo.signals = signals_of(result);
      // An absent eye state becomes a default one, so the policy does not have to handle a missing
      // value.
      photo.eye_state = result.eyes.value_or(ml::EyeState{});
      photo.analysis_complete = result.analysis_complete;
    } else {
      photo.analysis_complete = true;
    }
    scored.push_back(std::move(photo));
  }
  return scored;
}

base::Result<BucketOutput, errors::ImagingError> process_bucket(std::span<const PhotoRow> rows,
                                                                const signals::ScoringProfile& profile,
                                                                const SignalFunction& signal_function,
                                                                const models::LoadedVlmRanker* vlm,
                                                                const lib::AppState::CancelFlag& cancel) {
  const std::string label = item_label(rows);
  const auto total = timing::scope(label, "cull.bucket_total");

  // Declared outside the timed block because the images are needed twice more, by the analysis and
  // by burst clustering.
  DecodedPreviews previews;
  {
    const auto timed = timing::scope(label, "cull.bucket_decode");
    previews = decode_previews(rows);
  }
  std::vector<PhotoAttempt> attempts;
  {
    const auto timed = timing::scope(label, "cull.bucket_par_signals");
    attempts = analyse_photos(rows, previews, profile, signal_function);
  }
  // From here on there is one result per row, failed photos included, and no photo failure can end
  // the bucket.
  auto recovered = recover_failed_results(rows, std::move(attempts));

  std::vector<signals::ScoreEntry> entries;
  entries.reserve(recovered.results.size());
  // Failed photos enter the ranking too, with an empty score.
  for (const auto& result : recovered.results) entries.push_back({result.photo_id, result.score});
  auto reranked = vlm_rerank_step(signals::rank_bucket(entries), rows, vlm, profile, cancel);
  // The only error exit of the function; the decisions are not made yet, so the whole bucket is
  // given up.
  if (!reranked) return base::fail(std::move(reranked).error());
  const auto ranked = std::move(reranked).value();

  std::optional<policy::BurstClusters> clusters;
  {
    const auto timed = timing::scope(label, "cull.burst_step");
    // Clustering works on `rows` and `previews.images`, which share an index; the ranked list must
    // not be passed here, as its order can differ.
    clusters = burst_step(rows, previews.images, profile);
  }
  auto burst_writes = build_burst_writes(rows, clusters);

  const auto scored = build_scored_photos(ranked, recovered.results);
  // Clusters are absent only when the profile turns burst diversity off; the plain policy then
  // judges the photos without regard to bursts.
  auto decisions = clusters ? policy::apply_burst_aware_pick_policy(scored, profile.pick_policy, *clusters,
                                                                    profile.rule_sets, profile.classifier)
                            : policy::apply_pick_policy(scored, profile.pick_policy, profile.rule_sets,
                                                        profile.classifier);
  // The report is drawn from the scored photos and not from the decisions, so `reshoot` does not
  // change what was kept or rejected.
  const auto report = policy::generate_coverage_report(scored, profile.coverage);
  LF_DEBUG(k_target, "bucket coverage: size=" + std::to_string(report.size) +
                         " reshoot=" + (report.reshoot ? "true" : "false") +
                         " reason=" + cache::manifest::debug_optional(report.reason));

  // The results can be moved out only now: the ranking and the scored photos were built from them
  // above. `failed` is a plain number and is unaffected by the move.
  return BucketOutput{std::move(recovered.results), std::move(decisions), std::move(burst_writes), recovered.failed,
                      report.reshoot};
}

}  // namespace imaging::culling
