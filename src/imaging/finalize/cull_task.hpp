#pragma once
// The background cull of one finalized engagement. Whatever happens ends in
// one outcome: stored, announced by "cull-finished", and only then is the
// engagement's cull slot given up.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/imaging_error.hpp"
#include "errors/scoring_profile_error.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"
#include "lib/app_handle.hpp"
#include "lib/app_state.hpp"
#include "lib/events.hpp"
#include "runtime/task.hpp"

namespace imaging::finalize {

struct CullFinishedEvent {
  std::string engagement_id;
  cache::manifest::CullOutcome outcome;
};

/// {"engagementId": ..., "outcome": {"kind": ...}}.
void to_json(nlohmann::ordered_json& out, const CullFinishedEvent& event);

/// The profile a cull runs with.
struct ProfileRequest {
  /// A preset name or a profile file's path; none for the default.
  std::optional<std::string> name;
  /// Take the name from the choice stored when the engagement was finalized
  /// instead (a resumed or retried cull); no stored choice is the default.
  bool stored_choice = false;
};

/// A preset name, else a profile file; without a name the file named by
/// SCORING_PROFILE_PATH, else the preset "lifestyle". Reads files: called
/// on the blocking pool.
base::Result<culling::signals::ScoringProfile, errors::ScoringProfileError> resolve_scoring_profile(
    const std::optional<std::string>& profile_name);

/// The outcome of a run that ended with `error`, logged by its kind.
cache::manifest::CullOutcome cull_pipeline_error_outcome(std::string_view engagement_id,
                                                        const errors::ImagingError& error);

/// Stores the outcome while the engagement is finalizing and, given the
/// generation of the caller's claim, while that claim is current (a reset
/// or a commit may have come first: then nothing is stored), then emits
/// "cull-finished" with it whatever happened. A store failure is only
/// logged; never fails.
runtime::Task<void> persist_and_emit_cull_outcome(lib::AppHandle app, std::string engagement_id,
                                                  cache::manifest::CullOutcome outcome,
                                                  std::optional<std::uint64_t> claim_generation);

/// The task body: models and profile, then the run, both on the blocking
/// pool, then the outcome; owns `slot` until the event has been handed over.
runtime::Task<void> run_cull_background_task(lib::AppHandle app, std::string engagement_id, lib::CullSlot slot,
                                             ProfileRequest profile);

/// Clears the engagement's cancel flag and starts the task detached.
void spawn_cull_task(const lib::AppHandle& app, std::string_view engagement_id, lib::CullSlot slot,
                     ProfileRequest profile);

}  // namespace imaging::finalize

template <>
struct lib::EventPayload<lib::Event::CullFinished> {
  using type = imaging::finalize::CullFinishedEvent;
};
