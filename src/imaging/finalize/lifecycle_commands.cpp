/*
 * Answers the lifecycle commands by running one step on the engagement's manifest through
 * run_blocking, each under its own rule for a missing manifest: a fixed answer, creation, or an
 * existing one required. Finalizing alone has a second stage: once its step has succeeded, it
 * claims the engagement's cull slot and hands it to a detached cull. The handlers own their
 * arguments in the coroutine frame and await the step, which is what lets the step's lambda refer
 * to them.
 */
#include "imaging/finalize/lifecycle_commands.hpp"

#include <nlohmann/json.hpp>

#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/types_json.hpp"
#include "cache/session_path.hpp"
#include "command_kit/app_folders.hpp"
#include "command_kit/run_blocking.hpp"
#include "imaging/finalize/cull_task.hpp"
#include "imaging/finalize/profile_choice.hpp"
#include "imaging/finalize/transitions.hpp"

namespace imaging::finalize {
namespace {

using cache::manifest::EngagementStateKind;
using errors::CommandError;
using lib::CommandOutput;
using lib::CommandResult;

// An engagement without a manifest answers "collecting", the same as one that has not been
// finalized yet, so asking for the state is no error before any work was saved.
runtime::Task<CommandResult> get_engagement_state(lib::AppHandle app, std::string engagement_id) {
  co_return co_await command_kit::run_blocking(
      app,
      command_kit::manifest_or(engagement_id,
                               CommandOutput::from_json_text(cache::manifest::to_json_text(EngagementStateKind::Collecting))),
      [&](const cache::manifest::Manifest& manifest) -> base::Result<CommandOutput, FinalizeError> {
        auto current = open_with_lazy_init(manifest, engagement_id);
        if (!current) return base::fail(current.error());
        return CommandOutput::from_json_text(cache::manifest::to_json_text(current.value()));
      });
}

// Keeps the profile choice for a cull resumed later; run on the blocking
// pool before the engagement turns finalizing.
base::Result<void, CommandError> store_choice(const lib::AppHandle& app, std::string_view engagement_id,
                                              const std::optional<std::string>& profile_name) {
  // Failures become command errors here already, because finalize_work receives this function as a
  // callback and has no knowledge of folders or files.
  auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) return base::fail(errors::to_command_error(std::move(data_dir).error()));
  auto session = cache::session_path::session_dir(data_dir.value(), engagement_id);
  if (!session) return base::fail(errors::to_command_error(std::move(session).error()));
  auto stored = store_profile_choice(session.value(), profile_name);
  // A failed write answers with the file-system code and not manifest_unavailable, which keeps it
  // apart from trouble with the manifest itself.
  if (!stored)
    return base::fail(CommandError(errors::CommandErrorCode::FileSystem,
                                   "could not store the scoring profile choice: " + stored.error().message()));
  return {};
}

runtime::Task<CommandResult> finalize_engagement(lib::AppHandle app, std::string engagement_id,
                                                 std::optional<std::string> profile_name) {
  // The choice is passed as a callback instead of being stored up front, so finalize_work decides
  // when it is written relative to the state change.
  auto finalized = co_await command_kit::run_blocking(
      app, command_kit::created_manifest(engagement_id), [&](const cache::manifest::Manifest& manifest) {
        return finalize_work(manifest, engagement_id, [&] { return store_choice(app, engagement_id, profile_name); });
      });
  // Without a successful transition no slot is claimed: a cull started now would work on an
  // engagement that is not finalizing.
  if (!finalized) co_return finalized;
  // A cull of this engagement that holds the slot already goes on alone.
  if (auto slot = app.app_state().claim_cull(engagement_id))
    spawn_cull_task(app, engagement_id, std::move(*slot), ProfileRequest{std::move(profile_name)});
  // The answer reports the transition alone; it does not say whether this call started a cull or
  // one was running already.
  co_return finalized;
}

runtime::Task<CommandResult> commit_finalize_engagement(lib::AppHandle app, std::string engagement_id) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const cache::manifest::Manifest& manifest) { return commit_finalize_inner(manifest, engagement_id); });
}

runtime::Task<CommandResult> mark_cull_reviewed(lib::AppHandle app, std::string engagement_id) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const cache::manifest::Manifest& manifest) { return mark_cull_reviewed_work(manifest, engagement_id); });
}

// A missing manifest and a missing state row both answer null, so a caller cannot tell them apart
// and needs no error handling for an engagement that has not been culled.
runtime::Task<CommandResult> get_engagement_cull_outcome(lib::AppHandle app, std::string engagement_id) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::manifest_or(engagement_id, CommandOutput::from_json_text("null")),
      [&](const cache::manifest::Manifest& manifest) -> base::Result<CommandOutput, CommandError> {
        auto row = cache::manifest::engagement_state::get_engagement_state(manifest, engagement_id);
        if (!row) return base::fail(errors::to_command_error(std::move(row).error()));
        if (!row.value()) return CommandOutput::from_json_text("null");
        // Unlike the state's text, the outcome's can fail to be produced; that is reported as a
        // manifest error instead of being passed off as null.
        auto text = cache::manifest::to_json_text(row.value()->cull_outcome);
        if (!text) return base::fail(CommandError(errors::CommandErrorCode::ManifestUnavailable, text.error()));
        return CommandOutput::from_json_text(text.value());
      });
}

}  // namespace

// Each parameter list follows its handler's signature in order, the handle first; a handler that
// gains a parameter needs an entry here too. Only profileName may be left out, and it then arrives
// as none.
void register_lifecycle_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  table.add_async("get_engagement_state", get_engagement_state, param::Handle{},
                  param::Arg<std::string>{"engagementId"});
  table.add_async("finalize_engagement", finalize_engagement, param::Handle{},
                  param::Arg<std::string>{"engagementId"}, param::OptionalArg<std::string>{"profileName"});
  table.add_async("commit_finalize_engagement", commit_finalize_engagement, param::Handle{},
                  param::Arg<std::string>{"engagementId"});
  table.add_async("mark_cull_reviewed", mark_cull_reviewed, param::Handle{}, param::Arg<std::string>{"engagementId"});
  table.add_async("get_engagement_cull_outcome", get_engagement_cull_outcome, param::Handle{},
                  param::Arg<std::string>{"engagementId"});
}

}  // namespace imaging::finalize
