/*
 * Makes the gallery-publish operations callable as named commands. Apart from
 * publish_gallery_uploads, the asynchronous ones pass a lambda to run_blocking together with a
 * policy that decides what the lambda receives: the data directory or an engagement's manifest.
 * Their arguments are taken by value and so live in the coroutine frame, which keeps the lambdas'
 * reference captures valid until the co_await ends. publish_gallery_uploads instead builds a
 * context and awaits the batch itself. register_commands ties each function to its public name and
 * argument keys.
 */
#include "imaging/publish/commands.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cache/manifest/editor_fields.hpp"
#include "cache/manifest/manifest.hpp"
#include "command_kit/run_blocking.hpp"
#include "http_client/http_client.hpp"
#include "imaging/publish/cloud_assignments.hpp"
#include "imaging/publish/gallery_upload.hpp"
#include "imaging/publish/publish_set.hpp"
#include "imaging/publish/published_queries.hpp"
#include "imaging/publish/publish_state.hpp"
#include "lib/app_state.hpp"
#include "lib/command_table.hpp"
#include "platform/raw_renderer.hpp"

namespace imaging::publish {
namespace {

namespace fs = std::filesystem;
namespace gp = gallery_publish;
using cache::manifest::Manifest;
using lib::CommandResult;
using lib::Json;

// The pointer is handed on as it is: neither this function nor its callers here test it for null
// or dereference it.
const platform::RawRenderer* raw_renderer(const lib::AppHandle& app) {
  return app.try_state<platform::RawRenderer>().get();
}

// --- The publish set ----------------------------------------------------------

runtime::Task<CommandResult> get_eligible_publish_photos(lib::AppHandle app, std::string engagement_id) {
  // Fetched before run_blocking is called, so the lambda carries only the pointer and does not
  // have to use the app handle.
  const auto* renderer = raw_renderer(app);
  // The function receives the data directory and not an open manifest, so it has to find the
  // engagement's data from the directory and the id.
  co_return co_await command_kit::run_blocking(app, command_kit::in_data_dir(), [&](const fs::path& data_dir) {
    return gp::eligible_publish_photos_at(data_dir, engagement_id, renderer);
  });
}

// --- The uploads --------------------------------------------------------------

runtime::Task<CommandResult> publish_gallery_uploads(lib::AppHandle app, std::string engagement_id,
                                                     std::vector<gp::PublishUploadEntry> uploads) {
  // Resolved first, because without a data directory the command ends here, before a sink exists
  // and before any progress event is emitted.
  auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) co_return base::fail(errors::to_command_error(std::move(data_dir).error()));
  lib::AppEventSink<lib::Event::GalleryPublishProgress> sink(app);
  // The context only borrows what it points to. The sink is a local of this coroutine, so the
  // batch has to be awaited here and must not outlive this frame.
  gp::PublishContext context;
  context.client = &http_client::upload();
  context.state = &app.app_state();
  context.sink = &sink;
  // Off in every shipped program; only a test run's configuration turns it on.
  context.allow_loopback = app.config().allow_loopback_upload_urls;
  context.renderer = raw_renderer(app);
  // The directory, the id and the entries are moved into the callee's own by-value parameters, so
  // it keeps them through its suspensions. The context is copied, but its pointers still refer to
  // the objects above.
  auto result = co_await gp::publish_gallery_uploads_at(std::move(data_dir).value(), std::move(engagement_id),
                                                        std::move(uploads), context);
  // This error is a CommandError already and passes through unchanged, unlike the directory error
  // above, which had to be converted.
  if (!result) co_return base::fail(std::move(result).error());
  // A batch in which single photos failed also arrives here as a success; the failures are listed
  // inside the result.
  co_return lib::CommandOutput(Json(result.value()));
}

// --- What is published --------------------------------------------------------

runtime::Task<CommandResult> get_republish_photos(lib::AppHandle app, std::string engagement_id) {
  // The engagement id serves twice: it selects the manifest to open, and the query receives it
  // again to know which engagement is asked for. The other commands that use existing_manifest
  // select their manifest in the same way.
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const Manifest& manifest) { return gp::republish_photos(manifest, engagement_id); });
}

runtime::Task<CommandResult> get_unpublish_photos(lib::AppHandle app, std::string engagement_id) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const Manifest& manifest) { return gp::unpublish_photos(manifest, engagement_id); });
}

runtime::Task<CommandResult> get_photos_by_cloud_ids(lib::AppHandle app, std::string engagement_id,
                                                     std::vector<std::string> cloud_photo_ids) {
  // As in get_eligible_publish_photos, the renderer is looked up before the blocking work, which
  // then gets the data directory and opens what it needs from there.
  const auto* renderer = raw_renderer(app);
  co_return co_await command_kit::run_blocking(app, command_kit::in_data_dir(), [&](const fs::path& data_dir) {
    return gp::photos_by_cloud_ids_at(data_dir, engagement_id, cloud_photo_ids, renderer);
  });
}

runtime::Task<CommandResult> get_published_photo_assignments(lib::AppHandle app, std::string engagement_id) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const Manifest& manifest) { return gp::photo_assignments(manifest, engagement_id); });
}

// --- Cloud student assignments ------------------------------------------------

runtime::Task<CommandResult> apply_cloud_student_assignments(
    lib::AppHandle app, std::string engagement_id, std::vector<cache::manifest::CloudStudentAssignment> entries) {
  // The gp prefix matters: without it the name inside the lambda would find this coroutine and not
  // the function that works on the manifest. The same holds for the commands below that share
  // their name with a gp function.
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const Manifest& manifest) { return gp::apply_cloud_student_assignments(manifest, engagement_id, entries); });
}

// --- The publish record -------------------------------------------------------

runtime::Task<CommandResult> get_engagement_gallery_id(lib::AppHandle app, std::string engagement_id) {
  // The lambda declares its return type because it returns a failure in one place and a Json value
  // in another, and the compiler could not deduce one type from both.
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const Manifest& manifest) -> base::Result<Json, errors::ManifestError> {
        auto id = gp::engagement_gallery_id(manifest, engagement_id);
        if (!id) return base::fail(std::move(id).error());
        // There are two levels here: the outer result tells whether the read worked, the inner
        // optional whether an id is recorded. An engagement without a gallery id therefore answers
        // JSON null and not an error.
        return id.value() ? Json(*id.value()) : Json(nullptr);
      });
}

// Writes through the manifest's editor fields directly and not through a gp function. The suffix
// "_command" is part of the registered name as well, so callers have to use it.
runtime::Task<CommandResult> set_engagement_gallery_id_command(lib::AppHandle app, std::string engagement_id,
                                                               std::string cloud_gallery_id) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id), [&](const Manifest& manifest) {
        return cache::manifest::editor_fields::set_engagement_gallery_id(manifest, engagement_id, cloud_gallery_id);
      });
}

runtime::Task<CommandResult> set_gallery_photo_ids(lib::AppHandle app, std::string engagement_id,
                                                   std::vector<gp::GalleryPhotoIdEntry> entries) {
  co_return co_await command_kit::run_blocking(app, command_kit::existing_manifest(engagement_id),
                                               [&](const Manifest& manifest) { gp::set_gallery_photo_ids(manifest, entries); });
}

runtime::Task<CommandResult> clear_gallery_photo_ids(lib::AppHandle app, std::string engagement_id,
                                                     std::vector<gp::GalleryPhotoIdEntry> entries) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const Manifest& manifest) { gp::clear_gallery_photo_ids(manifest, engagement_id, entries); });
}

// The manual flag is only passed on; nothing in this command depends on its value.
runtime::Task<CommandResult> mark_publish_started(lib::AppHandle app, std::string engagement_id, bool manual) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const Manifest& manifest) { return gp::mark_publish_started(manifest, engagement_id, manual); });
}

runtime::Task<CommandResult> clear_publish_state(lib::AppHandle app, std::string engagement_id) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const Manifest& manifest) { return gp::clear_publish_state(manifest, engagement_id); });
}

runtime::Task<CommandResult> record_publish_resume_attempt(lib::AppHandle app, std::string engagement_id) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id),
      [&](const Manifest& manifest) { return gp::record_publish_resume_attempt(manifest, engagement_id); });
}

// Takes no engagement id, so there is no single manifest to open, and the lambda works from the
// data directory.
runtime::Task<CommandResult> list_interrupted_publishes(lib::AppHandle app) {
  co_return co_await command_kit::run_blocking(app, command_kit::in_data_dir(), [&](const fs::path& data_dir) {
    return gp::list_interrupted_publishes(data_dir);
  });
}

}  // namespace

// The strings are the interface: a C++ function can be renamed freely, but a changed command name
// or argument key breaks its callers. The descriptors after each function stand in the order of
// its parameters, so adding or moving a parameter means changing both places.
void register_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  // Registered as immediate because a cancel has to take effect while a batch is running. It only
  // raises the engagement's flag, which the batch loop reads before each photo.
  table.add_immediate(
      "cancel_upload",
      [](lib::AppState& state, const std::string& engagement_id) -> lib::CommandResult {
        // Any id gets a flag: work that starts later for it sees the cancel
        // until it clears the flag itself.
        state.cancel_flag_for(engagement_id)->exchange(true);
        // The answer is null whether or not the flag was raised before; the old value returned by
        // the exchange is dropped, so a repeated cancel does no harm.
        return lib::Json(nullptr);
      },
      param::State<lib::AppState>{"state"}, param::Arg<std::string>{"engagementId"});

  // One descriptor is shared by the asynchronous commands that take an engagement, which keeps
  // their key the same. cancel_upload spells the key itself, so a change has to be made there too.
  const param::Arg<std::string> engagement{"engagementId"};
  table.add_async("get_eligible_publish_photos", get_eligible_publish_photos, param::Handle{}, engagement);
  // The "uploads" list is decoded by the ArgReader specialization at the end of
  // gallery_upload.cpp, which refuses the whole list for one bad entry.
  table.add_async("publish_gallery_uploads", publish_gallery_uploads, param::Handle{}, engagement,
                  param::Arg<std::vector<gp::PublishUploadEntry>>{"uploads"});
  table.add_async("get_republish_photos", get_republish_photos, param::Handle{}, engagement);
  table.add_async("get_unpublish_photos", get_unpublish_photos, param::Handle{}, engagement);
  table.add_async("get_photos_by_cloud_ids", get_photos_by_cloud_ids, param::Handle{}, engagement,
                  param::Arg<std::vector<std::string>>{"cloudPhotoIds"});
  table.add_async("get_published_photo_assignments", get_published_photo_assignments, param::Handle{}, engagement);
  table.add_async("apply_cloud_student_assignments", apply_cloud_student_assignments, param::Handle{}, engagement,
                  param::Arg<std::vector<cache::manifest::CloudStudentAssignment>>{"entries"});
  table.add_async("get_engagement_gallery_id", get_engagement_gallery_id, param::Handle{}, engagement);
  table.add_async("set_engagement_gallery_id_command", set_engagement_gallery_id_command, param::Handle{}, engagement,
                  param::Arg<std::string>{"cloudGalleryId"});
  // The key "entries" holds GalleryPhotoIdEntry items here and in clear_gallery_photo_ids, but
  // CloudStudentAssignment items in apply_cloud_student_assignments.
  table.add_async("set_gallery_photo_ids", set_gallery_photo_ids, param::Handle{}, engagement,
                  param::Arg<std::vector<gp::GalleryPhotoIdEntry>>{"entries"});
  table.add_async("clear_gallery_photo_ids", clear_gallery_photo_ids, param::Handle{}, engagement,
                  param::Arg<std::vector<gp::GalleryPhotoIdEntry>>{"entries"});
  table.add_async("mark_publish_started", mark_publish_started, param::Handle{}, engagement,
                  param::Arg<bool>{"manual"});
  table.add_async("clear_publish_state", clear_publish_state, param::Handle{}, engagement);
  table.add_async("record_publish_resume_attempt", record_publish_resume_attempt, param::Handle{}, engagement);
  // Only the handle is described, to match the coroutine's single parameter.
  table.add_async("list_interrupted_publishes", list_interrupted_publishes, param::Handle{});
}

}  // namespace imaging::publish
