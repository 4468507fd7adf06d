/*
 * Places an engagement's kept photos and their sidecars in its outbox folder and records each one
 * in the manifest. The send and resend commands share one coroutine, which resolves the configured
 * root and hands send_session_work to the blocking pool; they differ only in the photo status they
 * select. That status links them: a successful send moves a row from Ingested to
 * ExportedForEditor, out of the reach of send and into that of resend. For each photo the order is
 * sidecar text, photo copy, outbox sidecar, status, stem.
 */
#include "imaging/edit_bridge/outbox.hpp"

#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/utf8.hpp"
#include "cache/manifest/editor_fields.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "command_kit/app_folders.hpp"
#include "command_kit/run_blocking.hpp"
#include "commands/configured_roots.hpp"
#include "commands/ipc_path.hpp"
#include "imaging/edit_bridge/file_clone.hpp"
#include "imaging/edit_bridge/fs_kind.hpp"
#include "imaging/edit_bridge/xmp_sidecar.hpp"
#include "imaging/timing.hpp"
#include "logging/log.hpp"

namespace imaging::edit_bridge::outbox {
namespace {

namespace fs = std::filesystem;
namespace manifest = cache::manifest;
using errors::ImagingError;
using manifest::PhotoStatus;

constexpr std::string_view k_target = "imaging::edit_bridge";

// Accepts 1 to 128 ASCII letters, digits, '-' and '_'. send_session_work uses the id as a folder
// name, and without dots or separators it adds exactly one level below the outbox root.
bool valid_engagement_id(std::string_view id) {
  if (id.empty() || id.size() > 128) return false;
  for (const char c : id) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// The photo's stored rating when it is one a sidecar can carry as a 32-bit
// integer, else 5. The sidecar writer refuses 0 and values above 5.
std::int32_t rating_of(const manifest::PhotoRow& photo) {
  // The range is tested on the wider stored value, before the cast could change it. A missing
  // rating gives 5 and a stored 3 stays 3; a stored 0 is in range and goes on to the writer.
  if (!photo.xmp_rating || *photo.xmp_rating < std::numeric_limits<std::int32_t>::min() ||
      *photo.xmp_rating > std::numeric_limits<std::int32_t>::max())
    return 5;
  return static_cast<std::int32_t>(*photo.xmp_rating);
}

// The sidecar text for the outbox. A copied import's sidecar is ours and is
// rewritten beside the staging file; the sidecar beside a referenced
// original belongs to the photographer and is only read.
base::Result<std::string, errors::XmpError> prepare_sidecar(const manifest::PhotoRow& photo) {
  const auto guard = timing::scope(photo.id, "finalize.xmp_write");
  const xmp_sidecar::XmpSidecarFields fields{rating_of(photo), std::nullopt};
  const auto beside = xmp_sidecar::sidecar_path(photo.staging_path);
  auto text = xmp_sidecar::render_xmp_sidecar(beside, fields);
  if (!text) return text;
  if (photo.ingest_mode == manifest::IngestMode::Copy) {
    // A failed rewrite fails the whole call, so the caller skips the photo before anything of it
    // reaches the outbox.
    if (auto written = xmp_sidecar::replace_sidecar(beside, text.value()); !written)
      return base::fail(std::move(written).error());
  }
  return text;
}

// The parameters are taken by value so that the coroutine frame owns them while it is suspended.
// The lambda below refers to them, and to the resolved root, by reference, which holds because the
// frame lives until the awaited work has finished.
runtime::Task<lib::CommandResult> send_or_resend(lib::AppHandle app, std::string engagement_id,
                                                 std::string outbox_root_text,
                                                 std::map<std::string, std::string> export_names,
                                                 PhotoStatus wanted) {
  auto outbox_root = commands::configured_roots::resolve_configured_root(
      command_kit::app_data_dir(app), commands::configured_roots::ConfiguredRootKind::EditorOutbox, outbox_root_text);
  if (!outbox_root) co_return base::fail(std::move(outbox_root).error());
  co_return co_await command_kit::run_blocking(
      app, command_kit::existing_manifest(engagement_id), [&](const manifest::Manifest& opened) {
        lib::AppEventSink<lib::Event::BridgeSendProgress> progress(app);
        return send_session_work(progress, opened, engagement_id, outbox_root.value(), export_names, wanted);
      });
}

// Photos already marked by an earlier send are not selected again, so calling this twice sends
// only those that were left at Ingested.
runtime::Task<lib::CommandResult> edit_bridge_send_session(lib::AppHandle app, std::string engagement_id,
                                                           std::string outbox_root,
                                                           std::map<std::string, std::string> export_names) {
  return send_or_resend(std::move(app), std::move(engagement_id), std::move(outbox_root), std::move(export_names),
                        PhotoStatus::Ingested);
}

runtime::Task<lib::CommandResult> edit_bridge_resend_session(lib::AppHandle app, std::string engagement_id,
                                                             std::string outbox_root,
                                                             std::map<std::string, std::string> export_names) {
  return send_or_resend(std::move(app), std::move(engagement_id), std::move(outbox_root), std::move(export_names),
                        PhotoStatus::ExportedForEditor);
}

}  // namespace

std::string export_dest_filename(const fs::path& staging_path, const std::optional<std::string>& stem) {
  if (!stem) return base::display_path(staging_path.filename());
  // With stem "Smith-001", "a/IMG_1.CR3" becomes "Smith-001.CR3", its case kept. A name ending in
  // a bare dot has the extension ".", which is empty once the dot is erased, so the stem is used
  // alone.
  std::string extension = staging_path.extension().native();
  if (!extension.empty()) extension.erase(0, 1);  // the dot
  if (extension.empty() || !base::is_valid_utf8(extension)) return *stem;
  return *stem + "." + extension;
}

base::Result<std::uint64_t, ImagingError> send_session_work(SendProgressSink& progress,
                                                            const manifest::Manifest& opened,
                                                            std::string_view engagement_id, const fs::path& outbox_root,
                                                            const std::map<std::string, std::string>& export_names,
                                                            PhotoStatus wanted) {
  // Every entry is checked, even one for a photo that will not be selected, and a single bad stem
  // stops the export before the folder is created.
  for (const auto& [id, stem] : export_names) {
    if (!commands::ipc_path::validate_export_stem(stem))
      return base::fail(ImagingError(ImagingError::PathUnresolved{"invalid export stem"}));
  }
  if (!valid_engagement_id(engagement_id))
    return base::fail(ImagingError(errors::ManifestError(errors::ManifestError::InvalidEngagementId{})));
  const auto folder = outbox_root / std::string(engagement_id);
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return base::fail(ImagingError(io_error(error)));

  auto listed = manifest::photos::list_by_engagement(opened, engagement_id);
  if (!listed) return base::fail(ImagingError(std::move(listed).error()));
  // These pointers refer to rows owned by `listed`, which must stay alive and unchanged until the
  // loop below is done.
  std::vector<const manifest::PhotoRow*> selected;
  for (const auto& photo : listed.value())
    if (photo.cull_decision == manifest::CullDecision::Kept && photo.status == wanted) selected.push_back(&photo);
  const std::uint64_t total = selected.size();
  LF_INFO(k_target, "exporting " + std::to_string(total) + " kept photos to " + base::display_path(folder));

  std::uint64_t sent = 0;
  std::uint64_t position = 0;
  for (const auto* photo : selected) {
    // Counted before any step can fail, so progress reaches the total even when photos are
    // skipped. If the second of three fails to copy, the events read 1, 2 and 3 of 3 while the
    // function returns 2.
    ++position;
    const auto named = export_names.find(photo->id);
    const auto stem = named == export_names.end() ? std::nullopt : std::optional<std::string>(named->second);
    const auto name = export_dest_filename(photo->staging_path, stem);
    progress.emit_event(BridgeSendProgressEvent{position, total, name});
    const auto destination = folder / name;

    // Rendered before the copy, so a photo whose sidecar cannot be produced leaves no new file in
    // the outbox.
    const auto sidecar = prepare_sidecar(*photo);
    if (!sidecar) {
      LF_WARN(k_target, "xmp sidecar write failed for " + photo->staging_path + ": " + sidecar.error().message());
      continue;
    }
    if (auto copied = copy_or_reflink(photo->staging_path, destination); !copied) {
      LF_WARN(k_target, "outbox copy failed for " + photo->staging_path + ": " + copied.error().message());
      continue;
    }
    // Replaced on every send: the editor reads the rating of this send.
    const auto outbox_sidecar = xmp_sidecar::sidecar_path(destination);
    if (auto placed = xmp_sidecar::replace_sidecar(outbox_sidecar, sidecar.value()); !placed) {
      const auto source = xmp_sidecar::sidecar_path(photo->staging_path);
      LF_WARN(k_target, "xmp outbox copy failed for " + base::display_path(source) + ": " + placed.error().message());
    }
    // The status changes only after the photo is in the outbox. If the update fails, the files
    // stay there and the row keeps its old status, so another call for the same status selects it
    // again.
    if (auto flipped = manifest::photos::update_status(opened, photo->id, PhotoStatus::ExportedForEditor); !flipped) {
      LF_WARN(k_target, "manifest status flip failed for " + photo->id + ": " + flipped.error().message());
      continue;
    }
    // Without a given stem the photo goes out under its staging name and the row's export name is
    // left untouched.
    if (stem) {
      if (auto stored = manifest::editor_fields::set_export_filename(opened, photo->id, *stem); !stored)
        LF_WARN(k_target, "manifest export_filename persist failed for " + photo->id + ": " + stored.error().message());
    }
    ++sent;
  }
  LF_INFO(k_target, "outbox export complete: " + std::to_string(sent) + "/" + std::to_string(total) + " photos sent");
  return sent;
}

void register_outbox_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  // The descriptors follow the order of the function's parameters; the quoted names are the
  // argument names a caller has to use.
  table.add_async("edit_bridge_send_session", edit_bridge_send_session, param::Handle{},
                  param::Arg<std::string>{"engagementId"}, param::Arg<std::string>{"editorOutboxRoot"},
                  param::Arg<std::map<std::string, std::string>>{"exportNames"});
  table.add_async("edit_bridge_resend_session", edit_bridge_resend_session, param::Handle{},
                  param::Arg<std::string>{"engagementId"}, param::Arg<std::string>{"editorOutboxRoot"},
                  param::Arg<std::map<std::string, std::string>>{"exportNames"});
}

}  // namespace imaging::edit_bridge::outbox
