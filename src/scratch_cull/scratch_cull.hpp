#pragma once
// The application's cull over a test corpus, in a manifest held in memory:
// every corpus photo becomes a photo of one scratch engagement in its kid's
// student bucket, decoded from the corpus file itself. Nothing is written to
// disk and no application data is touched.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "corpus/corpus_csv.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"
#include "scratch_cull/face_stack.hpp"

namespace scratch_cull {

/// The capture time every scratch photo carries.
inline constexpr std::string_view k_scratch_capture_time = "2026-05-01T10:00:00Z";

/// Culls `rows` under `profile` in a fresh in-memory manifest and returns
/// the engagement's photos in listing order. A row whose file cannot be
/// found gets a skip line on standard error and no photo; the cull's
/// progress lines go to standard error as well.
base::Result<std::vector<cache::manifest::PhotoRow>, std::string> run_scratch_cull(
    std::string_view engagement_id, const std::vector<corpus::CorpusRow>& rows,
    const std::filesystem::path& corpus_dir, const imaging::culling::signals::ScoringProfile& profile,
    const FaceStack& face_stack);

}  // namespace scratch_cull
