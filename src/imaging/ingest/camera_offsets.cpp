/*
 * Serves the commands about an engagement's camera bodies: listing and setting their used or
 * not-used status, counting what is held per body, and deleting the photo rows of one body.
 * Registration binds each command name to a coroutine, some through small lambdas that fix a
 * status or a count query. The coroutine hands its manifest work to `run_blocking`, with a choice
 * of what happens when no manifest exists: the reads and the delete supply an empty answer, the
 * status writes ask for one to be created. Nothing is kept between calls.
 */
#include "imaging/ingest/camera_offsets.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <unordered_map>

#include "cache/manifest/camera_offsets.hpp"
#include "command_kit/run_blocking.hpp"
#include "errors/imaging_error.hpp"
#include "lib/command_table.hpp"
#include "logging/log.hpp"

namespace imaging::ingest::camera_offsets {
namespace {

namespace store = cache::manifest::camera_offsets;
using cache::manifest::CameraOffsetStatus;
using cache::manifest::Manifest;
using errors::ManifestError;
using lib::CommandResult;

constexpr std::string_view k_log_target = "imaging::camera_offsets";

// Reading commands never create a manifest: an engagement never imported
// has nothing to list or count.
lib::Json empty_map() { return lib::Json::object(); }

using CountMap = std::unordered_map<std::string, std::uint64_t>;
using CountQuery = base::Result<CountMap, ManifestError> (*)(const Manifest&, std::string_view);

// Turns the counts into an object keyed by camera offset id. Ids that the query did not return are
// absent rather than 0, and the hash map is walked in no fixed order, so readers should look ids
// up and not depend on position.
lib::Json map_json(const CountMap& counts) {
  lib::Json out = lib::Json::object();
  for (const auto& [id, count] : counts) out[id] = count;
  return out;
}

// The id is taken by value so that it lives in the coroutine frame. The lambda borrows it, along
// with `query`, by reference, which holds because the frame outlasts the awaited work; a reference
// parameter could dangle once the caller returns.
runtime::Task<CommandResult> count_by(lib::AppHandle app, std::string engagement_id, CountQuery query) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::manifest_or(engagement_id, empty_map()),
      [&](const Manifest& manifest) -> base::Result<lib::Json, ManifestError> {
        auto counts = query(manifest, engagement_id);
        // Returned as an error, so a failed query is not mistaken for an engagement that holds
        // nothing.
        if (!counts) return base::fail(std::move(counts).error());
        return map_json(counts.value());
      });
}

runtime::Task<CommandResult> list_camera_offset_statuses(lib::AppHandle app, std::string engagement_id) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::manifest_or(engagement_id, empty_map()),
      [&](const Manifest& manifest) -> base::Result<lib::Json, ManifestError> {
        auto rows = store::list_camera_offset_statuses(manifest, engagement_id);
        if (!rows) return base::fail(std::move(rows).error());
        lib::Json out = lib::Json::object();
        // Statuses go out as their text form, giving an object of camera offset id to status text.
        // A body without a stored row does not appear, which differs from one stored as NotUsed.
        for (const auto& [id, status] : rows.value()) out[id] = cache::manifest::to_text(status);
        return out;
      });
}

// Shared by the "used" and "skip" commands, which differ only in the status they pass.
runtime::Task<CommandResult> set_status(lib::AppHandle app, std::string engagement_id, std::string camera_offset_id,
                                        CameraOffsetStatus status) {
  // A decision may come before the first import: it creates the manifest.
  co_return co_await command_kit::run_blocking(app, command_kit::created_manifest(engagement_id),
                                               [&](const Manifest& manifest) {
                                                 return store::upsert_camera_offset_status(
                                                     manifest, engagement_id, camera_offset_id, status);
                                               });
}

runtime::Task<CommandResult> delete_uploads_for_camera_offset(lib::AppHandle app, std::string engagement_id,
                                                              std::string camera_offset_id) {
  // A running cull holds the engagement's photos in its bucket transactions;
  // deleting rows under it would make them fail.
  if (app.app_state().is_cull_active(engagement_id))
    co_return base::fail(
        errors::to_command_error(errors::ImagingError(errors::ImagingError::CullInProgress{engagement_id})));
  co_return co_await command_kit::run_blocking(
      app, command_kit::manifest_or(engagement_id, std::uint64_t{0}),
      [&](const Manifest& manifest) -> base::Result<std::uint64_t, ManifestError> {
        auto deleted = store::delete_photos_by_camera_offset(manifest, engagement_id, camera_offset_id);
        if (!deleted) return base::fail(std::move(deleted).error());
        LF_INFO(k_log_target, "deleted " + std::to_string(deleted.value()) + " photo manifest rows for camera_offset " +
                                  camera_offset_id + " in engagement " + engagement_id);
        // The row count is the command's answer as well as part of the log line.
        return deleted.value();
      });
}

}  // namespace

void register_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  const param::Arg<std::string> engagement{"engagementId"};
  const param::Arg<std::string> body{"cameraOffsetId"};
  table.add_async("list_camera_offset_statuses", list_camera_offset_statuses, param::Handle{}, engagement);
  // This lambda is not a coroutine itself: it moves its arguments into `set_status`, whose frame
  // then owns them, so nothing in the returned task refers back to the lambda.
  table.add_async(
      "mark_camera_used_for_engagement",
      [](lib::AppHandle app, std::string engagement_id, std::string camera_offset_id) {
        return set_status(std::move(app), std::move(engagement_id), std::move(camera_offset_id),
                          CameraOffsetStatus::Used);
      },
      param::Handle{}, engagement, body);
  table.add_async(
      "skip_camera_for_engagement",
      [](lib::AppHandle app, std::string engagement_id, std::string camera_offset_id) {
        return set_status(std::move(app), std::move(engagement_id), std::move(camera_offset_id),
                          CameraOffsetStatus::NotUsed);
      },
      param::Handle{}, engagement, body);
  table.add_async("delete_uploads_for_camera_offset", delete_uploads_for_camera_offset, param::Handle{}, engagement,
                  body);
  table.add_async(
      "count_photos_by_camera_offset",
      [](lib::AppHandle app, std::string id) { return count_by(std::move(app), std::move(id), store::count_photos_by_camera_offset); },
      param::Handle{}, engagement);
  // The two Arg objects above carry the JSON parameter names; the handle and arguments given after
  // each function must follow the order of its parameters, here the app handle and then the
  // engagement id.
  table.add_async(
      "count_students_by_camera_offset",
      [](lib::AppHandle app, std::string id) {
        return count_by(std::move(app), std::move(id), store::count_students_by_camera_offset);
      },
      param::Handle{}, engagement);
  table.add_async(
      "count_unassigned_photos_by_camera_offset",
      [](lib::AppHandle app, std::string id) {
        return count_by(std::move(app), std::move(id), store::count_unassigned_photos_by_camera_offset);
      },
      param::Handle{}, engagement);
}

}  // namespace imaging::ingest::camera_offsets
