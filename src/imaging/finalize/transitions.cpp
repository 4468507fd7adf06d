/*
 * Moves an engagement's stored state from collecting through finalizing to finalized, and stamps
 * its review time. Each step reads or writes the engagement's row through the manifest store and
 * keeps nothing in memory, so the row is the only state shared between calls. The start of a cull
 * accepts an engagement without a row, while the commit and the review stamp refuse one. Store
 * failures are turned into the finalize or command errors that callers expect.
 */
#include "imaging/finalize/transitions.hpp"

#include "base/time_fmt.hpp"
#include "cache/manifest/engagement_state.hpp"

namespace imaging::finalize {

namespace state = cache::manifest::engagement_state;
using cache::manifest::EngagementStateKind;

base::Result<EngagementStateKind, FinalizeError> open_with_lazy_init(const cache::manifest::Manifest& manifest,
                                                                    std::string_view engagement_id) {
  auto row = state::get_engagement_state(manifest, engagement_id);
  if (!row) return base::fail(FinalizeError::ManifestError);
  if (row.value()) return row.value()->state;
  // The new row is not read back: the answer is Collecting once the insert succeeds, and a failed
  // insert is a ManifestError.
  if (!state::insert_engagement_state(manifest, engagement_id)) return base::fail(FinalizeError::ManifestError);
  return EngagementStateKind::Collecting;
}

base::Result<void, errors::CommandError> finalize_work(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id,
    const std::function<base::Result<void, errors::CommandError>()>& before) {
  auto current = open_with_lazy_init(manifest, engagement_id);
  if (!current) return base::fail(to_command_error(current.error()));
  // A second start is refused here, since the first one left the row at Finalizing, and so
  // `before` does not run again for a cull already under way.
  if (current.value() != EngagementStateKind::Collecting)
    return base::fail(to_command_error(FinalizeError::InvalidTransition));
  if (auto prepared = before(); !prepared) return prepared;
  if (auto written = state::update_engagement_state(manifest, engagement_id, EngagementStateKind::Finalizing,
                                                    std::nullopt);
      !written)
    return base::fail(to_command_error(classify_update_failure(written.error())));
  if (auto reset = state::reset_recovery_attempts(manifest, engagement_id); !reset)
    return base::fail(errors::to_command_error(std::move(reset).error()));
  return {};
}

base::Result<void, FinalizeError> commit_finalize_inner(const cache::manifest::Manifest& manifest,
                                                        std::string_view engagement_id) {
  // Read directly, not through `open_with_lazy_init`: committing an engagement without a row must
  // fail as unknown rather than create a collecting one.
  auto row = state::get_engagement_state(manifest, engagement_id);
  if (!row) return base::fail(FinalizeError::ManifestError);
  if (!row.value()) return base::fail(FinalizeError::UnknownEngagement);
  if (row.value()->state != EngagementStateKind::Finalizing) return base::fail(FinalizeError::InvalidTransition);
  if (auto written = state::update_engagement_state(manifest, engagement_id, EngagementStateKind::Finalized,
                                                    base::time_fmt::Instant::now());
      !written)
    return base::fail(classify_update_failure(written.error()));
  return {};
}

base::Result<void, errors::CommandError> mark_cull_reviewed_work(const cache::manifest::Manifest& manifest,
                                                                 std::string_view engagement_id) {
  // No state is read first; a missing row shows up only as the store's EngagementStateMissing,
  // which becomes UnknownEngagement. Other store errors keep their message under
  // ManifestUnavailable.
  auto written = state::set_cull_reviewed_at(manifest, engagement_id, base::time_fmt::Instant::now());
  if (written) return {};
  if (written.error().kind() == errors::ManifestErrorKind::EngagementStateMissing)
    return base::fail(to_command_error(FinalizeError::UnknownEngagement));
  return base::fail(errors::CommandError(errors::CommandErrorCode::ManifestUnavailable, written.error().message()));
}

}  // namespace imaging::finalize
