/*
 * Uploads a batch of photos to presigned URLs and then tries to record each sent photo in the
 * engagement's manifest. publish_gallery_uploads_at resets the cancel flag, has each entry
 * resolved to a JPEG path or an error on a blocking thread, and passes the sources to
 * publish_batch, which sends them in the given order and emits progress events. Entries and
 * sources are matched by index throughout. One photo's failure is reported and the loop goes on,
 * while an unknown or unpublishable id ends the call before anything is sent. The JSON readers and
 * writers serve the command's arguments, events and result.
 */
#include "imaging/publish/gallery_upload.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <unordered_map>
#include <utility>

#include "cache/manifest/photos.hpp"
#include "cache/session_path.hpp"
#include "command_kit/manifest_policy.hpp"
#include "command_kit/run_blocking.hpp"
#include "imaging/publish/log_targets.hpp"
#include "imaging/publish/publish_set.hpp"
#include "imaging/publish/read_ahead.hpp"
#include "imaging/publish/s3_upload.hpp"
#include "imaging/publish/upload_stamps.hpp"
#include "logging/log.hpp"
#include "runtime/blocking.hpp"
#include "runtime/pool_call.hpp"

namespace imaging::publish::gallery_publish {
namespace {

namespace fs = std::filesystem;
using errors::CommandError;
using errors::CommandErrorCode;
using Json = nlohmann::ordered_json;

std::string_view kind_text(ProgressKind kind) {
  // Without a default case the compiler can warn when a new kind has no text; the return after the
  // switch covers values outside the enumerators.
  switch (kind) {
    case ProgressKind::Uploading:
      return "uploading";
    case ProgressKind::Uploaded:
      return "uploaded";
    case ProgressKind::Failed:
      return "failed";
  }
  return "failed";
}

// A number given as photoId, for example, reads "invalid type: number, expected a string".
std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + std::string(value.type_name()) + ", expected " + std::string(expected);
}

base::Result<std::string, std::string> text_field(const Json& value) {
  if (!value.is_string()) return base::fail(invalid_type(value, "a string"));
  return value.get<std::string>();
}

// Fields are checked in the order id, URL, MD5, and the first wrong one is reported. Only the JSON
// type is tested: an empty or malformed string passes.
base::Result<PublishUploadEntry, std::string> assemble(const Json& photo, const Json& url, const Json& md5) {
  auto photo_id = text_field(photo);
  if (!photo_id) return base::fail(std::move(photo_id).error());
  auto presigned_url = text_field(url);
  if (!presigned_url) return base::fail(std::move(presigned_url).error());
  auto content_md5 = text_field(md5);
  if (!content_md5) return base::fail(std::move(content_md5).error());
  return PublishUploadEntry{std::move(photo_id).value(), std::move(presigned_url).value(),
                            std::move(content_md5).value()};
}

// Bodies read ahead by photo index: while one photo is sent, the next two are
// read and checked (each holding a permit), so a read slowed down by a busy
// machine still ends before its turn.
class ReadAheads {
 public:
  static constexpr std::size_t k_depth = 2;

  /// The read-ahead of photo `index`, if one was started; those of earlier
  /// photos are dropped (their permits given back).
  std::unique_ptr<s3_upload::ReadAhead> take(std::size_t index) {
    // lower_bound finds the first key not below index, so with 3, 4 and 5 held and index 4 only 3
    // is erased.
    started_.erase(started_.begin(), started_.lower_bound(index));
    auto found = started_.find(index);
    if (found == started_.end()) return nullptr;
    auto ahead = std::move(found->second);
    started_.erase(found);
    return ahead;
  }

  /// Starts reading the photos after `index` not read yet, as far as the
  /// depth and the free permits allow.
  void top_up(const s3_upload::UploadSettings& settings, const std::vector<PublishUploadEntry>& entries,
              const std::vector<ResolvedSource>& sources, std::size_t index) {
    // The range also ends with the batch: for index 4 of 6 entries only photo 5 is considered,
    // because 6 is past the last one.
    for (std::size_t next = index + 1; next <= index + k_depth && next < entries.size(); ++next) {
      const auto* source = std::get_if<fs::path>(&sources[next]);
      // A source holding an error has no file to read. The check for started photos is needed
      // because calls overlap: photo 0 asks for 1 and 2, then photo 1 asks for 2 and 3.
      if (source == nullptr || started_.contains(next)) continue;
      // When no read-ahead is given, nothing is stored, so a later call may try the photo again.
      // Failing that, take answers null at its turn.
      if (auto ahead = s3_upload::ReadAhead::start(settings, entries[next].presigned_url, *source,
                                                   entries[next].content_md5))
        started_.emplace(next, std::move(ahead));
    }
  }

  void clear() { started_.clear(); }

 private:
  std::map<std::size_t, std::unique_ptr<s3_upload::ReadAhead>> started_;
};

// The batch loop: one photo after the other; the next is sent only after the
// previous one's upload, stamp and event (only bodies may be read ahead).
runtime::Task<PublishGalleryResult> publish_batch(const s3_upload::UploadSettings& settings, const fs::path& data_dir,
                                                  const std::string& engagement_id,
                                                  const std::vector<PublishUploadEntry>& entries,
                                                  const std::vector<ResolvedSource>& sources,
                                                  PublishProgressSink& sink) {
  PublishGalleryResult result;
  // One UploadStamps serves the whole batch and is closed explicitly after the loop.
  UploadStamps stamps(data_dir, engagement_id);
  ReadAheads ahead;
  const std::uint64_t total = entries.size();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    // The flag is read before the photo's first event. Photos not reached are neither succeeded
    // nor failed: a cancel seen here after 3 successes out of 10 gives 3 and 0.
    if (settings.cancel->load()) {
      ahead.clear();
      LF_INFO(k_gallery_publish_target, "gallery publish cancelled after " + std::to_string(result.succeeded) +
                                            " uploads");
      break;
    }
    // The position counts from 1, so the first of three photos reports 1 of 3. The same object is
    // emitted again with its final kind, which keeps id and position equal in both events.
    GalleryPublishProgressEvent event{entry.photo_id, i + 1, total, ProgressKind::Uploading, std::nullopt};
    sink.emit_event(event);

    // Empty only on the success path, which leaves through the continue below. The code after the
    // branches relies on this when it dereferences failure.
    std::optional<CommandError> failure;
    if (const auto* refused = std::get_if<CommandError>(&sources[i])) {
      failure = *refused;
    } else {
      const fs::path& source = std::get<fs::path>(sources[i]);
      std::optional<s3_upload::UploadError> upload_error;
      std::optional<errors::ImagingError> stamp_error;
      // Hands over the body read ahead for this photo, or null when there is none, as for the
      // first photo.
      auto prepared = co_await s3_upload::prepare_upload(settings, entry.presigned_url, source, entry.content_md5,
                                                         ahead.take(i));
      if (!prepared) {
        upload_error = std::move(prepared).error();
      } else {
        // While this photo is on its way, the next ones are read and checked.
        ahead.top_up(settings, entries, sources, i);
        // The permit is given back here, before the stamp; the stamp runs on
        // the thread that sent (no hand-off between threads).
        auto sent = co_await s3_upload::send_prepared(settings, std::move(prepared).value());
        if (!sent) {
          upload_error = std::move(sent).error();
        } else {
          // The lambda borrows entry, sent and stamps, which all outlive the co_await on the next
          // line.
          auto write = [&] { return stamps.stamp(entry.photo_id, sent.value()); };
          // The outer result tells whether the call ran at all, the inner one whether the stamp
          // was written. Both failures end up in stamp_error.
          auto written = co_await runtime::continue_blocking(write);
          if (!written)
            stamp_error = errors::ImagingError(
                errors::ImagingError::PathUnresolved{"blocking-pool join failed: " + written.error().message});
          else if (!written.value())
            stamp_error = std::move(written).value().error();
        }
      }
      if (upload_error) {
        failure = s3_upload::to_command_error(std::move(*upload_error));
      } else {
        // A failed stamp only causes a warning: the photo has already been sent, so it still
        // counts as succeeded and gets its Uploaded event.
        if (stamp_error)
          LF_WARN(k_gallery_publish_target, "manifest stamp failed for photo " + entry.photo_id +
                                                " (upload was OK): " + stamp_error->message());
        event.kind = ProgressKind::Uploaded;
        sink.emit_event(event);
        ++result.succeeded;
        continue;
      }
    }

    const std::string line = "gallery publish upload failed for photo " + entry.photo_id + ": " + failure->text();
    // A photo that ends with the Cancelled code is listed as failed like the others, but logged as
    // information because it was asked for.
    if (failure->code == CommandErrorCode::Cancelled)
      LF_INFO(k_gallery_publish_target, line);
    else
      LF_ERROR(k_gallery_publish_target, line);
    event.kind = ProgressKind::Failed;
    event.error_code = failure->code;
    sink.emit_event(event);
    result.failed_ids.push_back(entry.photo_id);
  }
  // Taken from the list, so the count and the ids cannot disagree.
  result.failed = result.failed_ids.size();
  // Closing the manifest may write back its journal: not on the executor.
  // The batch may have gone on on the sending thread; this returns it to the
  // executor.
  auto close = [&] { stamps.close(); };
  (void)co_await runtime::spawn_blocking(close);
  co_return result;
}

}  // namespace

// Accepts an entry as an object or as an array of exactly three elements in the order id, URL,
// MD5. Other keys in an object are ignored.
base::Result<PublishUploadEntry, std::string> publish_upload_entry_from_json(const nlohmann::ordered_json& value) {
  if (value.is_object()) {
    // All keys are looked for before a type is checked, because at() on a missing key would throw.
    for (const char* key : {"photoId", "presignedUrl", "contentMd5"})
      if (!value.contains(key)) return base::fail("missing field `" + std::string(key) + "`");
    return assemble(value.at("photoId"), value.at("presignedUrl"), value.at("contentMd5"));
  }
  if (value.is_array()) {
    if (value.size() != 3)
      return base::fail("invalid length " + std::to_string(value.size()) +
                        ", expected struct PublishUploadEntry with 3 elements");
    return assemble(value[0], value[1], value[2]);
  }
  return base::fail(invalid_type(value, "struct PublishUploadEntry"));
}

void to_json(nlohmann::ordered_json& out, const GalleryPublishProgressEvent& event) {
  out = Json::object();
  out["photoId"] = event.photo_id;
  out["current"] = event.current;
  out["total"] = event.total;
  out["kind"] = kind_text(event.kind);
  // The key is written in each event, with null when there is no error, so readers can rely on its
  // presence.
  out["errorCode"] = event.error_code ? Json(errors::code_json_text(*event.error_code)) : Json(nullptr);
}

void to_json(nlohmann::ordered_json& out, const PublishGalleryResult& result) {
  out = Json::object();
  out["succeeded"] = result.succeeded;
  out["failed"] = result.failed;
  out["failedIds"] = result.failed_ids;
}

base::Result<std::vector<ResolvedSource>, errors::CommandError> resolve_publish_sources(
    const std::filesystem::path& data_dir, std::string_view engagement_id, const std::filesystem::path& folder,
    const std::vector<PublishUploadEntry>& entries, const platform::RawRenderer* renderer) {
  auto opened = command_kit::open_session_manifest<void>(data_dir, engagement_id,
                                                         command_kit::MissingManifest<void>::require_existing());
  if (!opened) return base::fail(errors::to_command_error(std::move(opened).error()));
  const auto& manifest = std::get<0>(opened.value());
  auto rows = cache::manifest::photos::list_by_engagement(manifest, engagement_id);
  if (!rows) return base::fail(errors::to_command_error(std::move(rows).error()));
  // The keys view the ids inside rows and the values point at its elements, so rows must stay
  // alive and unchanged while the map is used.
  std::unordered_map<std::string_view, const PhotoRow*> by_id;
  for (const auto& row : rows.value()) by_id.emplace(row.id, &row);

  // Gets one element per entry in the same order, repeated ids included, because publish_batch
  // uses one index for both lists.
  std::vector<ResolvedSource> sources;
  sources.reserve(entries.size());
  for (const auto& entry : entries) {
    const auto found = by_id.find(entry.photo_id);
    // A photo published already may be uploaded again; one outside the
    // publish set may not, and stops the whole batch before anything is sent.
    if (found == by_id.end() || !in_publish_set(*found->second))
      return base::fail(CommandError(CommandErrorCode::PhotoNotFound, "photo id in upload batch is unknown or not publishable"));
    // A photo that cannot be rendered keeps its error in place of a path. It then fails alone at
    // its turn, and the rest of the batch goes on.
    auto source = render_gallery_source_jpeg(*found->second, folder, renderer);
    if (source)
      sources.emplace_back(std::move(source).value());
    else
      sources.emplace_back(errors::to_command_error(std::move(source).error()));
  }
  return sources;
}

// Stamps a single photo with an UploadStamps that lives only for this call, whereas a batch shares
// one among its photos.
base::Result<void, errors::ImagingError> stamp_photo_uploaded(const std::filesystem::path& data_dir,
                                                              std::string_view engagement_id,
                                                              std::string_view photo_id, std::string_view sha256) {
  UploadStamps stamps(data_dir, std::string(engagement_id));
  return stamps.stamp(photo_id, sha256);
}

runtime::Task<base::Result<PublishGalleryResult, errors::CommandError>> publish_gallery_uploads_at(
    std::filesystem::path data_dir, std::string engagement_id, std::vector<PublishUploadEntry> entries,
    PublishContext context) {
  // A cancel requested before this call does not reach it.
  context.state->reset_cancel(engagement_id);
  auto folder = cache::session_path::gallery_src_dir(data_dir, engagement_id);
  if (!folder) co_return base::fail(errors::to_command_error(std::move(folder).error()));

  // All sources are resolved before the first upload, so a refused batch has sent nothing. The
  // captured locals stay in the coroutine frame during the wait.
  auto resolve = [&] {
    return resolve_publish_sources(data_dir, engagement_id, folder.value(), entries, context.renderer);
  };
  auto resolved = co_await runtime::spawn_blocking(resolve);
  // Two failures are told apart: the blocking task itself did not complete, or it ran and refused
  // the batch.
  if (!resolved) co_return base::fail(command_kit::blocking_task_failed(resolved.error()));
  if (!resolved.value()) co_return base::fail(std::move(resolved).value().error());
  const std::vector<ResolvedSource> sources = std::move(resolved).value().value();

  s3_upload::UploadSettings settings;
  settings.client = context.client;
  settings.permits = context.state->upload_permits();
  // This is the flag that cancel_upload raises for the same id. A cancel that arrives while
  // sources are being resolved is met by the loop's first check.
  settings.cancel = context.state->cancel_flag_for(engagement_id);
  settings.allow_loopback = context.allow_loopback;
  auto result = co_await publish_batch(settings, data_dir, engagement_id, entries, sources, *context.sink);
  // Also logged after a cancel, when the two counts cover only the photos reached.
  LF_INFO(k_gallery_publish_target, "gallery publish complete: succeeded=" + std::to_string(result.succeeded) +
                                        " failed=" + std::to_string(result.failed));
  co_return result;
}

}  // namespace imaging::publish::gallery_publish

base::Result<std::vector<imaging::publish::gallery_publish::PublishUploadEntry>, std::string>
lib::ArgReader<std::vector<imaging::publish::gallery_publish::PublishUploadEntry>>::read(const Json& value) {
  using imaging::publish::gallery_publish::PublishUploadEntry;
  // Reads the "uploads" argument. An empty array is accepted and gives an empty batch; the first
  // bad element refuses the whole list with its message.
  if (!value.is_array()) return base::fail("type must be array, but is " + std::string(value.type_name()));
  std::vector<PublishUploadEntry> entries;
  entries.reserve(value.size());
  for (const auto& element : value) {
    auto entry = imaging::publish::gallery_publish::publish_upload_entry_from_json(element);
    if (!entry) return base::fail(std::move(entry).error());
    entries.push_back(std::move(entry).value());
  }
  return entries;
}
