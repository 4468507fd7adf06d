/*
 * Resumes culls that were cut off and serves the lifecycle, retry and reset commands. The startup
 * paths meet in ensure_cull_running: the sweep awaits it for each session folder, a lifecycle read
 * spawns it, and a retry awaits it after clearing the old outcome. It reads the state row, claims
 * the cull slot, reads the row again under that claim, and then either starts the cull or, with
 * the attempts used up, stores a failure. Reset works the other way: it cancels the run and drops
 * its claim before touching the row.
 */
#include "imaging/finalize/recovery.hpp"

#include <nlohmann/json.hpp>

#include <system_error>

#include "base/utf8.hpp"
#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/types_json.hpp"
#include "cache/session_path.hpp"
#include "command_kit/run_blocking.hpp"
#include "imaging/finalize/cull_task.hpp"
#include "imaging/finalize/finalize_error.hpp"
#include "imaging/finalize/manifest_step.hpp"
#include "imaging/finalize/transitions.hpp"
#include "logging/log.hpp"
#include "runtime/executor.hpp"

namespace imaging::finalize {
namespace {

namespace fs = std::filesystem;
namespace state = cache::manifest::engagement_state;
using cache::manifest::CullOutcome;
using cache::manifest::EngagementStateKind;
using cache::manifest::EngagementStateRow;
using command_kit::MissingManifestKind;
using errors::CommandError;

constexpr std::string_view k_log_target = "imaging::finalize";

// An interrupted cull: finalizing, and no cull of this finalize has ended.
bool is_interrupted(const EngagementStateRow& row) {
  // A cull that is running right now fits this too, since its outcome is stored at the end. The
  // row alone cannot tell a live run from a dead one; the slot claim in ensure_cull_running does.
  return row.state == EngagementStateKind::Finalizing && !row.cull_outcome.has_value();
}

// The engagement's state row on the blocking pool: none for a missing
// manifest or row; nothing is created.
runtime::Task<base::Result<std::optional<EngagementStateRow>, CommandError>> read_state_row(
    const lib::AppHandle& app, const std::string& engagement_id) {
  // The handle and the id are references, and the blocking step below refers to this frame as
  // well, so a caller must await this task while both are alive.
  const auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) co_return base::fail(errors::to_command_error(data_dir.error()));
  auto work = [&](const cache::manifest::Manifest& manifest)
      -> base::Result<std::optional<EngagementStateRow>, CommandError> {
    auto row = state::get_engagement_state(manifest, engagement_id);
    if (!row) return base::fail(errors::to_command_error(std::move(row).error()));
    return std::move(row).value();
  };
  auto step = co_await runtime::spawn_blocking(
      [&] { return open_and_run(data_dir.value(), engagement_id, MissingManifestKind::ReturnValue, work); });
  // Failure has two layers: the blocking task itself did not complete, or it did and the manifest
  // work returned an error.
  if (!step) co_return base::fail(command_kit::blocking_task_failed(step.error()));
  if (!step.value()) co_return base::fail(std::move(step.value()).error());
  // The outer optional is empty for a missing manifest, the inner one for a missing row; both come
  // out as none.
  co_return step.value()->value_or(std::nullopt);
}

// Requires an existing manifest, unlike the read above: a count that cannot be stored has to be an
// error, because the caller relies on it to limit the resumes.
runtime::Task<base::Result<std::int64_t, CommandError>> increment_attempts(const lib::AppHandle& app,
                                                                          const std::string& engagement_id) {
  const auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) co_return base::fail(errors::to_command_error(data_dir.error()));
  auto work = [&](const cache::manifest::Manifest& manifest) -> base::Result<std::int64_t, CommandError> {
    auto raised = state::increment_recovery_attempts(manifest, engagement_id);
    if (!raised) return base::fail(errors::to_command_error(std::move(raised).error()));
    return raised.value();
  };
  auto step = co_await runtime::spawn_blocking(
      [&] { return open_and_run(data_dir.value(), engagement_id, MissingManifestKind::RequireExisting, work); });
  if (!step) co_return base::fail(command_kit::blocking_task_failed(step.error()));
  if (!step.value()) co_return base::fail(std::move(step.value()).error());
  // The 0 only satisfies the type: under RequireExisting a missing manifest has already returned
  // as an error.
  co_return step.value()->value_or(0);
}

// The reset's refusals come before anything else changes: a refused reset
// must not cancel the engagement's running work nor drop its claim.
base::Result<void, CommandError> reset_cull_state_work(lib::AppState& app_state, const cache::manifest::Manifest& manifest,
                                                       std::string_view engagement_id) {
  auto row = state::get_engagement_state(manifest, engagement_id);
  if (!row) return base::fail(errors::to_command_error(std::move(row).error()));
  if (!row.value()) return base::fail(to_command_error(FinalizeError::UnknownEngagement));
  if (row.value()->state == EngagementStateKind::Finalized)
    return base::fail(to_command_error(FinalizeError::ResetForbidden));
  // The flag is raised before the claim is dropped. In the opposite order a new cull could claim
  // the slot and clear the flag in between, and this store would then cancel that new run.
  app_state.cancel_flag_for(engagement_id)->store(true);
  // With its claim gone, the old run's outcome carries an outdated generation and is not stored
  // over the reset row.
  app_state.force_release_cull(engagement_id);
  auto reset = state::reset_cull_state_for_engagement(manifest, engagement_id);
  if (reset) return {};
  // The checks above and the reset are separate steps, so a row that vanished or became finalized
  // in between is still answered with the same two errors.
  switch (reset.error().kind()) {
    case errors::ManifestErrorKind::EngagementStateMissing:
      return base::fail(to_command_error(FinalizeError::UnknownEngagement));
    case errors::ManifestErrorKind::ResetStateForbidden:
      return base::fail(to_command_error(FinalizeError::ResetForbidden));
    default:
      return base::fail(CommandError(errors::CommandErrorCode::ManifestUnavailable, reset.error().message()));
  }
}

runtime::Task<lib::CommandResult> get_engagement_lifecycle(lib::AppHandle app, std::string engagement_id) {
  // The command's answer no longer holds the typed lifecycle, so a copy is kept aside to decide
  // about a resume. It stays none when there is no manifest or the read failed.
  std::optional<EngagementLifecycle> read;
  const EngagementLifecycle without_manifest;  // collecting, never reviewed
  auto answer = co_await command_kit::run_blocking(
      app, command_kit::manifest_or(engagement_id, without_manifest),
      [&](const cache::manifest::Manifest& manifest) {
        auto lifecycle = lifecycle_from_manifest(manifest, engagement_id);
        if (lifecycle) read = lifecycle.value();
        return lifecycle;
      });
  // Spawned and not awaited, so the answer does not wait for the recovery. The callee takes both
  // arguments by value and thus outlives this frame. Asking repeatedly during a running cull
  // starts no second one, as the slot is taken.
  if (answer && read && read->state == EngagementStateKind::Finalizing)
    runtime::spawn(ensure_cull_running(app, engagement_id));
  co_return answer;
}

runtime::Task<lib::CommandResult> retry_cull(lib::AppHandle app, std::string engagement_id) {
  auto answer = co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const cache::manifest::Manifest& manifest) { return retry_cull_work(manifest, engagement_id); });
  // Awaited, so the claim and the bookkeeping are done before the answer goes out, though not the
  // cull itself. A resume that does not come about is only logged; the answer still reports the
  // cleared outcome.
  if (answer) co_await ensure_cull_running(app, engagement_id);
  co_return answer;
}

runtime::Task<lib::CommandResult> reset_cull_state(lib::AppHandle app, std::string engagement_id) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id), [&](const cache::manifest::Manifest& manifest) {
        return reset_cull_state_work(app.app_state(), manifest, engagement_id);
      });
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const EngagementLifecycle& lifecycle) {
  out = nlohmann::ordered_json::object();
  // The state's text is already JSON; parsing it puts the value itself into the object, where
  // assigning the text would quote it a second time.
  out["state"] = nlohmann::ordered_json::parse(cache::manifest::to_json_text(lifecycle.state));
  out["cullReviewedAt"] =
      lifecycle.cull_reviewed_at ? nlohmann::ordered_json(*lifecycle.cull_reviewed_at) : nlohmann::ordered_json(nullptr);
}

runtime::Task<void> ensure_cull_running(lib::AppHandle app, std::string engagement_id) {
  auto row = co_await read_state_row(app, engagement_id);
  if (!row) {
    LF_WARN(k_log_target, "crash-recovery read failed for engagement=" + engagement_id + ": " + row.error().text());
    co_return;
  }
  // Leaves before claiming, so an engagement with nothing to resume does not occupy its slot even
  // briefly.
  if (!row.value() || !is_interrupted(*row.value())) co_return;
  // No slot means a cull of this engagement is running in this process, and that run will deliver
  // the outcome.
  auto slot = app.app_state().claim_cull(engagement_id);
  if (!slot) co_return;
  // A cull that stored its outcome and let go of its claim between the read
  // and the claim must not be followed by another: read again, holding it.
  auto again = co_await read_state_row(app, engagement_id);
  // From here to the spawn, each early return destroys `slot` with this frame, so the engagement
  // is not left claimed by a run that was never started.
  if (!again || !again.value() || !is_interrupted(*again.value())) co_return;
  const std::int64_t attempts = again.value()->recovery_attempts;
  // The count is of resumes already begun. Were the limit 3, stored counts 0, 1 and 2 would resume
  // as attempts 1, 2 and 3, and a stored 3 would end here.
  if (attempts >= k_max_recovery_attempts) {
    LF_ERROR(k_log_target, "crash-recovery exhausted for engagement=" + engagement_id + " after " +
                               std::to_string(attempts) + " attempts; marking Failed");
    // Built before the co_await: g++ 12 destroys a braced temporary inside
    // one twice.
    const CullOutcome exhausted{
        CullOutcome::Failed{"auto-recovery exhausted after " + std::to_string(attempts) + " attempts"}};
    // The generation ties the outcome to this claim, so a reset that came in meanwhile wins. Once
    // stored, the outcome makes the row count as ended, and later sweeps pass it by. `slot` stays
    // held until the event is out.
    co_await persist_and_emit_cull_outcome(app, engagement_id, exhausted, slot->generation());
    co_return;
  }
  // Raised before the cull starts, so a run that takes the process down with it has been counted.
  // If the count cannot be stored the cull is not started, as such a run could otherwise be
  // resumed without end.
  auto raised = co_await increment_attempts(app, engagement_id);
  if (!raised) {
    LF_WARN(k_log_target,
            "crash-recovery bookkeeping failed for engagement=" + engagement_id + ": " + raised.error().text());
    co_return;
  }
  LF_INFO(k_log_target, "crash-recovery resuming cull for engagement=" + engagement_id + " (attempt " +
                            std::to_string(raised.value()) + ")");
  // The profile the photographer chose at finalize, so that the resumed run
  // decides as the interrupted one would have.
  spawn_cull_task(app, engagement_id, std::move(*slot), ProfileRequest{std::nullopt, true});
}

runtime::Task<void> reconcile_orphaned_culls(lib::AppHandle app) {
  const auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) {
    LF_WARN(k_log_target, "crash-recovery sweep skipped: app data dir unresolved");
    co_return;
  }
  const fs::path sessions = data_dir.value() / "sessions";
  // The folder walk runs on the blocking pool; awaiting it here keeps `sessions`, which the lambda
  // refers to, alive.
  auto scanned = co_await runtime::spawn_blocking([&] { return scan_session_ids(sessions); });
  // Stays empty when the scan fails, so the sweep then logs a count of 0 and ends without touching
  // an engagement.
  std::vector<std::string> ids;
  if (scanned)
    ids = std::move(scanned).value();
  else
    LF_WARN(k_log_target, "crash-recovery session scan failed: " + command_kit::blocking_task_failed(scanned.error()).text());
  LF_INFO(k_log_target, "crash-recovery sweep: scanning " + std::to_string(ids.size()) + " engagement manifest(s)");
  // Engagements are taken one after another, but each wait ends once its cull is started, so
  // several resumed culls may run at the same time. A failure is logged inside the call and does
  // not stop the rest.
  for (const auto& id : ids) co_await ensure_cull_running(app, id);
}

std::vector<std::string> scan_session_ids(const fs::path& sessions) {
  std::vector<std::string> ids;
  std::error_code ec;
  fs::directory_iterator it(sessions, ec);
  // An absent sessions folder ends up here as well and simply gives no ids.
  if (ec) return ids;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A walk that fails midway keeps the ids gathered so far.
    if (ec) break;
    // A separate code for each entry: one unreadable manifest skips that folder alone and leaves
    // the walk's own `ec` untouched.
    std::error_code meta;
    (void)fs::status(it->path() / "manifest.sqlite", meta);
    if (meta) continue;
    if (!fs::exists(it->path() / "manifest.sqlite", meta)) continue;
    const std::string name = it->path().filename().string();
    // The folder name becomes the engagement id and later part of a path, so a stray folder is
    // passed over even when it holds a manifest.
    if (!base::is_valid_utf8(name) || !cache::session_path::is_valid_engagement_id(name)) continue;
    ids.push_back(name);
  }
  return ids;
}

base::Result<EngagementLifecycle, CommandError> lifecycle_from_manifest(const cache::manifest::Manifest& manifest,
                                                                        std::string_view engagement_id) {
  // Yields only the state; the row is read afterwards for the review time, which stays none if
  // there is no row.
  auto current = open_with_lazy_init(manifest, engagement_id);
  if (!current) return base::fail(to_command_error(current.error()));
  auto row = state::get_engagement_state(manifest, engagement_id);
  if (!row) return base::fail(errors::to_command_error(std::move(row).error()));
  EngagementLifecycle lifecycle{current.value(), std::nullopt};
  if (row.value()) lifecycle.cull_reviewed_at = row.value()->cull_reviewed_at;
  return lifecycle;
}

base::Result<void, CommandError> retry_cull_work(const cache::manifest::Manifest& manifest,
                                                 std::string_view engagement_id) {
  auto row = state::get_engagement_state(manifest, engagement_id);
  if (!row) return base::fail(errors::to_command_error(std::move(row).error()));
  if (!row.value()) return base::fail(to_command_error(FinalizeError::UnknownEngagement));
  // Only a finalizing engagement can be retried: in another state, clearing the outcome would lead
  // to no new cull, since ensure_cull_running acts on finalizing rows alone.
  if (row.value()->state != EngagementStateKind::Finalizing)
    return base::fail(to_command_error(FinalizeError::InvalidTransition));
  // Without an outcome the row reads as interrupted again, which is the condition for the resume
  // that follows in retry_cull.
  if (auto cleared = state::clear_cull_outcome_for_retry(manifest, engagement_id); !cleared)
    return base::fail(errors::to_command_error(std::move(cleared).error()));
  return {};
}

// The sweep over all sessions is not among the commands; it is called directly with an application
// handle.
void register_recovery_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  table.add_async("get_engagement_lifecycle", get_engagement_lifecycle, param::Handle{},
                  param::Arg<std::string>{"engagementId"});
  table.add_async("retry_cull", retry_cull, param::Handle{}, param::Arg<std::string>{"engagementId"});
  table.add_async("reset_cull_state", reset_cull_state, param::Handle{}, param::Arg<std::string>{"engagementId"});
}

}  // namespace imaging::finalize
