/*
 * Runs the two rejected-photo cleanups as asynchronous commands and registers them with the area's
 * other commands. Each command finds the data folder, then moves to blocking work on an existing
 * manifest, where with_tools builds the Trash tools and hands them to the cleanup chosen by the
 * command. Errors from every stage are turned into a CommandError on the way out.
 */
#include "imaging/finalize/commands.hpp"

#include <nlohmann/json.hpp>

#include "cache/session_path.hpp"
#include "command_kit/app_folders.hpp"
#include "command_kit/run_blocking.hpp"
#include "imaging/finalize/cleanup.hpp"
#include "imaging/finalize/lifecycle_commands.hpp"
#include "imaging/finalize/recovery.hpp"
#include "lib/command_table.hpp"
#include "platform/mounted_volumes.hpp"
#include "platform/trash.hpp"

namespace imaging::finalize {
namespace {

using cleanup::CleanupError;
using cleanup::CleanupSummary;
using cleanup::OriginalsPolicy;
using errors::CommandError;
using lib::CommandResult;

// Builds the tools for one run and calls `run` before returning. The tools hold references to the
// Trash and to the local probe, so `run` must not keep them for later.
base::Result<CleanupSummary, CommandError> with_tools(
    const lib::AppHandle& app, const std::filesystem::path& data_dir, std::string_view engagement_id,
    const std::function<base::Result<CleanupSummary, CleanupError>(const cleanup::CleanupTools&)>& run) {
  auto trash = app.try_state<platform::Trash>();
  auto volumes = app.try_state<platform::MountedVolumes>();
  if (!trash || !volumes)
    return base::fail(CommandError(errors::CommandErrorCode::Internal, "no Trash service in this application"));
  const cleanup::OsTrashProbe probe(*volumes);
  // The other engagements' manifests are read here, before `run` moves any file, and the one
  // result serves the whole run.
  const cleanup::CleanupTools tools{*trash, probe, cleanup::derivatives_held_elsewhere(data_dir, engagement_id)};
  auto summary = run(tools);
  if (!summary) return base::fail(cleanup::to_command_error(summary.error()));
  return std::move(summary).value();
}

runtime::Task<CommandResult> delete_rejected_photos(lib::AppHandle app, std::string engagement_id,
                                                    OriginalsPolicy policy) {
  auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) co_return base::fail(errors::to_command_error(std::move(data_dir).error()));
  // The lambdas capture by reference: the parameters and `data_dir` live in the coroutine frame,
  // which stays in place while the blocking work is awaited.
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id), [&](const cache::manifest::Manifest& manifest) {
        return with_tools(app, data_dir.value(), engagement_id, [&](const cleanup::CleanupTools& tools) {
          return cleanup::run_cleanup_with_probe(manifest, engagement_id, policy, tools);
        });
      });
}

runtime::Task<CommandResult> delete_editor_rejected_photos(lib::AppHandle app, std::string engagement_id,
                                                           OriginalsPolicy policy) {
  auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) co_return base::fail(errors::to_command_error(std::move(data_dir).error()));
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const cache::manifest::Manifest& manifest) -> base::Result<CleanupSummary, CommandError> {
        // Without a gallery source folder the command ends here, before the tools are built or any
        // photo is touched.
        auto gallery_src = cache::session_path::gallery_src_dir(data_dir.value(), engagement_id);
        if (!gallery_src) return base::fail(errors::to_command_error(std::move(gallery_src).error()));
        return with_tools(app, data_dir.value(), engagement_id, [&](const cleanup::CleanupTools& tools) {
          return cleanup::run_editor_rejected_cleanup_with_probe(manifest, engagement_id, policy,
                                                                 gallery_src.value(), tools);
        });
      });
}

}  // namespace

void register_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  // The parameter descriptions stand in the order of the function's own parameters: handle,
  // engagement id, policy. The policy text is checked by its ArgReader, so the command receives a
  // valid enum value.
  table.add_async("delete_rejected_photos", delete_rejected_photos, param::Handle{},
                  param::Arg<std::string>{"engagementId"}, param::Arg<OriginalsPolicy>{"policy"});
  table.add_async("delete_editor_rejected_photos", delete_editor_rejected_photos, param::Handle{},
                  param::Arg<std::string>{"engagementId"}, param::Arg<OriginalsPolicy>{"policy"});
  register_lifecycle_commands(table);
  register_recovery_commands(table);
}

}  // namespace imaging::finalize
