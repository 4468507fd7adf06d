/*
 * Gives photos a verdict from face detection alone, taking one photo through preview decoding,
 * detection and the manifest write before the next begins. Decoding and detection are timed under
 * the row's id. A failure at any step returns its error in place of the counts, so the caller does
 * not learn how many rows were already stored.
 */
#include "imaging/culling/unassigned.hpp"

#include <optional>

#include "imaging/culling/preview_decode.hpp"
#include "imaging/culling/timed_call.hpp"
#include "imaging/culling/verdict_store.hpp"

namespace imaging::culling {
namespace {

// The same minimum face side as the face stack of the student buckets.
constexpr std::uint32_t k_min_face_px = 30;

}  // namespace

base::Result<UnassignedVerdicts, errors::ImagingError> process_unassigned(
    std::span<const cache::manifest::PhotoRow> rows, const ml::ModelHandle<ml::CenterFaceModel>& detector,
    const cache::manifest::Manifest& manifest) {
  UnassignedVerdicts counts;
  for (const auto& row : rows) {
    auto image = timed_call(row.id, "cull.unassigned_decode", [&] { return decode_preview(row.preview_path); });
    if (!image) return base::fail(errors::ImagingError(errors::ImagingError::ImageCodec{image.error()}));
    auto faces = timed_call(row.id, "cull.unassigned_centerface", [&] {
      return detector.with([&](ml::CenterFaceModel& model) { return ml::detect(model, image.value(), k_min_face_px); });
    });
    if (!faces) return base::fail(std::move(faces).error());
    const bool face_found = !faces.value().empty();
    const auto decision = face_found ? cache::manifest::CullDecision::Undecided : cache::manifest::CullDecision::Rejected;
    // A rejected photo is stored with rating -1, an undecided one with no rating value.
    const auto rating = face_found ? std::nullopt : std::optional<std::int64_t>(-1);
    // The write comes before the counting, so the totals cover stored verdicts alone.
    if (auto stored = store_unassigned_verdict(manifest, row.id, decision, rating); !stored)
      return base::fail(std::move(stored).error());
    if (face_found) {
      ++counts.undecided;
    } else {
      ++counts.rejected;
    }
  }
  return counts;
}

}  // namespace imaging::culling
