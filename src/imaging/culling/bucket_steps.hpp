#pragma once
// The steps a student bucket goes through between ranking and the pick
// policy: the re-ranker's turn, burst clustering, and the burst indices to
// store.
#include <optional>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/culling/models/model_set.hpp"
#include "imaging/culling/policy/burst_clusters.hpp"
#include "imaging/culling/signals/scoring.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"
#include "imaging/media/image.hpp"
#include "lib/app_state.hpp"

namespace imaging::culling {

/// The re-ranker's turn over the ranked list. Hands the list back unchanged
/// when the profile's re-ranker is off, when the tier is not Premium or when
/// no re-ranker is loaded (each skip after an info line); with a loaded
/// re-ranker only an unknown prompt template fails it.
base::Result<std::vector<signals::RankedPhoto>, errors::ImagingError> vlm_rerank_step(
    std::vector<signals::RankedPhoto> ranked, std::span<const cache::manifest::PhotoRow> rows,
    const models::LoadedVlmRanker* vlm, const signals::ScoringProfile& profile,
    const lib::AppState::CancelFlag& cancel);

/// The bucket's bursts when the profile turns burst diversity on, none
/// otherwise. `previews` is parallel to `rows` (absent where decoding
/// failed). Does not fail.
std::optional<policy::BurstClusters> burst_step(std::span<const cache::manifest::PhotoRow> rows,
                                                std::span<const std::optional<media::Image>> previews,
                                                const signals::ScoringProfile& profile);

/// One write per row (as many as rows and clusters both have): the photo's
/// burst index when its burst holds two or more photos, none otherwise.
/// Empty without clusters.
std::vector<cache::manifest::BurstWrite> build_burst_writes(std::span<const cache::manifest::PhotoRow> rows,
                                                            const std::optional<policy::BurstClusters>& clusters);

}  // namespace imaging::culling
