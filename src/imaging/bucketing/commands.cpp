/*
 * Turns interface calls into bucketing and calibration work. Each handler is a coroutine that
 * makes its quick checks first, then hands the slow part to run_blocking or spawn_blocking and
 * awaits it. Handlers that take an engagement id refuse while that engagement is being culled; the
 * calibration handlers take a path instead, resolve it and use no manifest. Their lambdas capture
 * by reference, which holds because arguments and locals stay in the coroutine frame until the
 * awaited work ends. register_commands ties the handlers to their command names.
 */
#include "imaging/bucketing/commands.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command_kit/run_blocking.hpp"
#include "commands/ipc_path.hpp"
#include "errors/imaging_error.hpp"
#include "http_client/http_client.hpp"
#include "imaging/bucketing/calibration_prep.hpp"
#include "imaging/bucketing/manual_changes.hpp"
#include "imaging/bucketing/metadata_refresh.hpp"
#include "imaging/bucketing/pass.hpp"
#include "imaging/bucketing/session_windows.hpp"
#include "lib/command_table.hpp"
#include "lib/events.hpp"

namespace imaging::bucketing {
namespace {

using cache::manifest::Manifest;
using errors::CommandError;
using errors::CommandErrorCode;
using errors::ImagingError;
using lib::CommandResult;

using BucketProgressAppSink = lib::AppEventSink<lib::Event::BucketProgress>;

// Work that writes into an engagement must not race its running cull, whose
// bucket transactions would then fail or be overwritten.
std::optional<CommandError> refused_while_culling(const lib::AppHandle& app, const std::string& engagement_id) {
  // An empty result means go ahead; a value is the finished error for the handler to return, so
  // this is called before any work is started.
  if (!app.app_state().is_cull_active(engagement_id)) return std::nullopt;
  return errors::to_command_error(ImagingError(ImagingError::CullInProgress{engagement_id}));
}

// Works in two blocking steps: the fetch, which needs no manifest, then the store and the
// bucketing pass together. A failed fetch ends the command before the second step, so nothing is
// stored for it.
runtime::Task<CommandResult> refresh_session_windows(lib::AppHandle app, std::string engagement_id,
                                                     lib::OrderedTextMap auth_headers) {
  if (auto refused = refused_while_culling(app, engagement_id)) co_return base::fail(std::move(*refused));
  // The base is taken from the app's configuration, so the overload with an explicit base is used.
  // Without a URL no request is made.
  const auto url = http_client::mobile_session_windows_url(engagement_id, app.config().service_api_base_url);
  if (!url) co_return base::fail(CommandError(CommandErrorCode::NetworkUnavailable, "this build has no API base URL"));

  // The client blocks until the answer is in.
  auto fetched = co_await runtime::spawn_blocking(
      [&] { return http_fetch_session_windows_with_headers(*url, auth_headers); });
  // There are two layers of failure: the outer result tells whether the blocking task itself
  // completed, the inner one whether the fetch succeeded. The outer one has to be tested first,
  // because the inner result exists only when it holds.
  if (!fetched) co_return base::fail(command_kit::blocking_task_failed(fetched.error()));
  if (!fetched.value()) co_return base::fail(errors::to_command_error(std::move(fetched).value().error()));
  // This refers into fetched and copies nothing, so fetched must not be moved from or reassigned
  // before the lambda below has run.
  const auto& windows = fetched.value().value().data;

  co_return co_await command_kit::run_blocking(
      app, command_kit::created_manifest(engagement_id),
      [&](const Manifest& manifest) -> base::Result<BucketingSummary, ImagingError> {
        // The pass is given the manifest but not the windows, so they have to be stored before it
        // starts. If storing fails, the error is returned and no pass runs.
        auto persisted = persist_session_windows(manifest, engagement_id, windows);
        if (!persisted) return base::fail(std::move(persisted).error());
        BucketProgressAppSink sink(app);
        return run_bucketing_pass(manifest, engagement_id, {}, sink);
      });
}

runtime::Task<CommandResult> rebucket_photo(lib::AppHandle app, std::string engagement_id, std::string photo_id,
                                            std::optional<std::string> student_id) {
  if (auto refused = refused_while_culling(app, engagement_id)) co_return base::fail(std::move(*refused));
  co_return co_await command_kit::run_blocking(app, command_kit::existing_manifest(engagement_id),
                                               [&](const Manifest& manifest) {
                                                 // The finalized and published checks sit inside this
                                                 // call, next to the write, because they need the
                                                 // manifest that run_blocking provides. A missing
                                                 // student_id is passed on unchanged.
                                                 return rebucket_photo_in(manifest, engagement_id, photo_id,
                                                                          student_id);
                                               });
}

// The whole list goes down in one call, so a single published photo refuses the request for all of
// them.
runtime::Task<CommandResult> unassign_photos(lib::AppHandle app, std::string engagement_id,
                                             std::vector<std::string> photo_ids) {
  if (auto refused = refused_while_culling(app, engagement_id)) co_return base::fail(std::move(*refused));
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const Manifest& manifest) { return unassign_photos_in(manifest, engagement_id, photo_ids); });
}

runtime::Task<CommandResult> refresh_engagement_metadata(lib::AppHandle app, std::string engagement_id) {
  if (auto refused = refused_while_culling(app, engagement_id)) co_return base::fail(std::move(*refused));
  co_return co_await command_kit::run_blocking(app, command_kit::created_manifest(engagement_id),
                                               [&](const Manifest& manifest) {
                                                 // Created inside the lambda, the sink lives just as
                                                 // long as the refresh that reports through it.
                                                 BucketProgressAppSink sink(app);
                                                 return refresh_engagement_metadata_in(manifest, engagement_id, sink);
                                               });
}

base::Result<std::filesystem::path, CommandError> resolve_picked_path(const lib::AppHandle& app,
                                                                      const std::string& path) {
  return commands::ipc_path::resolve_app_path(app, path);
}

runtime::Task<CommandResult> read_calibration_photo_metadata(lib::AppHandle app, std::string path) {
  auto resolved = resolve_picked_path(app, path);
  if (!resolved) co_return base::fail(std::move(resolved).error());
  // No engagement is involved, so no_folder() is passed and the lambda takes no manifest.
  co_return co_await command_kit::run_blocking(app, command_kit::no_folder(), [&] {
    return calibration_prep::read_calibration_photo_metadata_at(resolved.value());
  });
}

runtime::Task<CommandResult> prepare_calibration_jpg(lib::AppHandle app, std::string path) {
  auto resolved = resolve_picked_path(app, path);
  if (!resolved) co_return base::fail(std::move(resolved).error());
  // spawn_blocking is used directly because the bytes must still become text before they are a
  // command result. With k_max_edge at 2000, a 6000x4000 photo comes out as 2000x1333, while one
  // of 1600x1200 keeps its size.
  auto jpeg = co_await runtime::spawn_blocking([&] {
    return calibration_prep::prepare_calibration_jpg_from_path(resolved.value(), calibration_prep::k_max_edge,
                                                               calibration_prep::k_jpeg_quality);
  });
  if (!jpeg) co_return base::fail(command_kit::blocking_task_failed(jpeg.error()));
  if (!jpeg.value()) co_return base::fail(errors::to_command_error(std::move(jpeg).value().error()));
  // JSON has no type for raw bytes, so the JPEG travels as base64, which turns every 3 bytes into
  // 4 characters: 600,000 bytes become 800,000 characters.
  co_return lib::CommandOutput(lib::Json(calibration_prep::base64_encode(jpeg.value().value())));
}

}  // namespace

void register_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  // The parameters follow the order of the handler's own arguments, and the quoted names are the
  // keys of the interface's call; changing either side alone breaks the match.
  table.add_async("refresh_session_windows", refresh_session_windows, param::Handle{},
                  param::Arg<std::string>{"engagementId"}, param::Arg<lib::OrderedTextMap>{"authHeaders"});
  // studentId is the one optional argument here, matching the handler's std::optional.
  table.add_async("rebucket_photo", rebucket_photo, param::Handle{}, param::Arg<std::string>{"engagementId"},
                  param::Arg<std::string>{"photoId"}, param::OptionalArg<std::string>{"studentId"});
  table.add_async("unassign_photos", unassign_photos, param::Handle{}, param::Arg<std::string>{"engagementId"},
                  param::Arg<std::vector<std::string>>{"photoIds"});
  table.add_async("refresh_engagement_metadata", refresh_engagement_metadata, param::Handle{},
                  param::Arg<std::string>{"engagementId"});
  table.add_async("read_calibration_photo_metadata", read_calibration_photo_metadata, param::Handle{},
                  param::Arg<std::string>{"path"});
  table.add_async("prepare_calibration_jpg", prepare_calibration_jpg, param::Handle{}, param::Arg<std::string>{"path"});
}

}  // namespace imaging::bucketing
