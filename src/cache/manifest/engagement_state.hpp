#pragma once
// The lifecycle row of each engagement. The store decides no transition; it
// refuses only a missing row and the cull reset of a finalized engagement.
// Updates that find no row fail with `EngagementStateMissing`; every write
// stamps `updated_at`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "base/time_fmt.hpp"
#include "cache/manifest/types.hpp"
#include "errors/manifest_error.hpp"

namespace cache::manifest {

class Manifest;

namespace engagement_state {

base::Result<std::optional<EngagementStateRow>, ManifestError> get_engagement_state(const Manifest& manifest,
                                                                                    std::string_view engagement_id);
/// Creates the row as collecting; an existing row is left as it is.
base::Result<void, ManifestError> insert_engagement_state(const Manifest& manifest, std::string_view engagement_id);
/// Writes any state; `finalized_at` is set or replaced, never cleared.
base::Result<void, ManifestError> update_engagement_state(const Manifest& manifest, std::string_view engagement_id,
                                                          EngagementStateKind state,
                                                          std::optional<base::time_fmt::Instant> finalized_at);
base::Result<void, ManifestError> set_cull_reviewed_at(const Manifest& manifest, std::string_view engagement_id,
                                                       base::time_fmt::Instant reviewed_at);
base::Result<void, ManifestError> reset_recovery_attempts(const Manifest& manifest, std::string_view engagement_id);
/// The counter as read right after the increment.
base::Result<std::int64_t, ManifestError> increment_recovery_attempts(const Manifest& manifest,
                                                                      std::string_view engagement_id);
/// Clears the outcome and zeroes the recovery counter.
base::Result<void, ManifestError> clear_cull_outcome_for_retry(const Manifest& manifest,
                                                               std::string_view engagement_id);
base::Result<void, ManifestError> record_terminal_cull_outcome(const Manifest& manifest, std::string_view engagement_id,
                                                               const CullOutcome& outcome);
/// `record_terminal_cull_outcome` only while the engagement is finalizing;
/// false, and nothing written, otherwise (a reset or a commit came first).
base::Result<bool, ManifestError> record_cull_outcome_while_finalizing(const Manifest& manifest,
                                                                      std::string_view engagement_id,
                                                                      const CullOutcome& outcome);
/// Back to collecting with every cull output of the engagement's photos
/// discarded, in one transaction; refused for a finalized engagement.
/// Returns the number of photo rows rewritten.
base::Result<std::uint64_t, ManifestError> reset_cull_state_for_engagement(const Manifest& manifest,
                                                                           std::string_view engagement_id);
/// Setting the marker keeps the publish counter; clearing it zeroes it.
base::Result<void, ManifestError> set_publish_state(const Manifest& manifest, std::string_view engagement_id,
                                                    std::optional<PublishStateKind> state);
base::Result<void, ManifestError> reset_publish_recovery_attempts(const Manifest& manifest,
                                                                  std::string_view engagement_id);
base::Result<std::int64_t, ManifestError> increment_publish_recovery_attempts(const Manifest& manifest,
                                                                              std::string_view engagement_id);
/// (engagement id, publish_recovery_attempts) of every row marked publishing.
base::Result<std::vector<std::pair<std::string, std::int64_t>>, ManifestError> list_publishing_engagements(
    const Manifest& manifest);

}  // namespace engagement_state
}  // namespace cache::manifest
