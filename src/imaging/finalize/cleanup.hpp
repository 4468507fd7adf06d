#pragma once
// Rejected photos leave the engagement: each one's files go to the Trash and
// its row leaves the manifest, together or not at all. The photographer's
// own originals (reference imports) go only when asked and only where the
// Trash can give them back; published photos and fixture files stay; the
// seeded corpus engagement only loses rows.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "imaging/finalize/cleanup_types.hpp"
#include "imaging/finalize/trash_probe.hpp"
#include "platform/trash.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::finalize::cleanup {

/// The seeded corpus engagement: its cleanup touches no file.
inline constexpr std::string_view k_corpus_engagement_id = "c0420002-0000-4000-8000-000000000002";

/// Thumbnails and previews are named by content, so another engagement
/// holding the same photo shares them: those still referenced elsewhere are
/// kept. None: some manifest could not be read, and no thumbnail or preview
/// is trashed in this run.
using SharedDerivatives = std::optional<std::unordered_set<std::string>>;

/// The thumbnail and preview paths that the manifests of the other
/// engagements under `data_dir` reference; none when one of them cannot be
/// read. Read once per run.
SharedDerivatives derivatives_held_elsewhere(const std::filesystem::path& data_dir, std::string_view engagement_id);

/// What a run moves files with and checks volumes with.
struct CleanupTools {
  platform::Trash& trash;
  const TrashCapabilityProbe& probe;
  SharedDerivatives shared_derivatives;
};

/// The photos whose cull decision is rejected.
base::Result<CleanupSummary, CleanupError> run_cleanup_with_probe(const cache::manifest::Manifest& manifest,
                                                                   std::string_view engagement_id,
                                                                   OriginalsPolicy policy, const CleanupTools& tools);

/// The photos the photographer rejected in the editor, with each one's
/// gallery source JPEG in `gallery_src`.
base::Result<CleanupSummary, CleanupError> run_editor_rejected_cleanup_with_probe(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id, OriginalsPolicy policy,
    const std::filesystem::path& gallery_src, const CleanupTools& tools);

/// Drops the rows of the corpus engagement in one transaction; no file is
/// read or moved.
base::Result<CleanupSummary, CleanupError> run_seed_dry_run(const cache::manifest::Manifest& manifest,
                                                             std::string_view engagement_id,
                                                             const std::vector<cache::manifest::PhotoRow>& rows);

/// Refuses before anything changes when an unpublished reference original is
/// unreachable or on a volume whose Trash cannot restore it.
base::Result<void, CleanupError> preflight_originals(const std::vector<cache::manifest::PhotoRow>& rows,
                                                     const TrashCapabilityProbe& probe);

/// One photo: published, fixture and unreachable checks, then the
/// transactional delete with its trash step; the summary is updated.
base::Result<void, CleanupError> process_rejected_photo(const cache::manifest::Manifest& manifest,
                                                        std::string_view engagement_id,
                                                        const cache::manifest::PhotoRow& row, OriginalsPolicy policy,
                                                        bool editor_variant,
                                                        const std::optional<std::filesystem::path>& extra_file,
                                                        CleanupSummary& summary, const CleanupTools& tools);

/// The original (when `trash_original`) and its sidecar, then the derived
/// files; only the original's failure counts. `bytes` grows by what moved.
base::Result<void, std::string> trash_photo_artifacts(const cache::manifest::PhotoRow& row, bool trash_original,
                                                      const std::optional<std::filesystem::path>& extra_file,
                                                      std::uint64_t& bytes, const CleanupTools& tools);

/// Best effort: a missing file is skipped, a refusal is a warning.
void try_trash_cache_file(const std::filesystem::path& path, std::uint64_t& bytes, platform::Trash& trash);

/// The file's size (0 when unreadable) once it is in the Trash, or the
/// Trash's error text.
base::Result<std::uint64_t, std::string> trash_file(const std::filesystem::path& path, platform::Trash& trash);

}  // namespace imaging::finalize::cleanup
