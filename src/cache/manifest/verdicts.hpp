#pragma once
// Verdict writes for one photo at a time: the cull's verdict of a photo
// without a bucket, and the photographer's own decisions. The photographer's
// operations store rating 5 for kept, -1 for rejected and none otherwise, and
// mark every row they change as manually decided.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "cache/manifest/cull_write_guard.hpp"
#include "cache/manifest/types.hpp"
#include "errors/manifest_error.hpp"

namespace cache::manifest {

class Manifest;

namespace verdicts {

base::Result<void, ManifestError> update_cull_verdict(const Manifest& manifest, std::string_view photo_id,
                                                      std::optional<double> cull_score, CullDecision decision,
                                                      std::optional<std::int64_t> xmp_rating,
                                                      const std::optional<std::string>& face_signals_json);
/// `update_cull_verdict` in an IMMEDIATE transaction that first asks
/// `guard`: false, and nothing written, when the run may no longer write.
base::Result<bool, ManifestError> update_cull_verdict_guarded(const Manifest& manifest, std::string_view photo_id,
                                                              std::optional<double> cull_score, CullDecision decision,
                                                              std::optional<std::int64_t> xmp_rating,
                                                              const std::optional<std::string>& face_signals_json,
                                                              const CullWriteGuard& guard);
/// Kept also demotes, in the same transaction, the other keepers of the
/// photo's student and burst (none when either is unset).
base::Result<void, ManifestError> override_pick(const Manifest& manifest, std::string_view photo_id,
                                                CullDecision decision);
/// The keeper becomes rejected and the sibling kept, both or neither;
/// `PhotoNotFound` names the id that missed.
base::Result<void, ManifestError> promote_burst_sibling(const Manifest& manifest, std::string_view keeper_id,
                                                        std::string_view sibling_id);

}  // namespace verdicts
}  // namespace cache::manifest
