#pragma once
// The upload batch: `publish_gallery_uploads` uploads each photo of one
// batch to its presigned URL (s3_upload), one photo after the other, reports
// every photo with "gallery-publish-progress" and stamps each good upload
// into the manifest with the SHA-256 of the bytes sent. The batch is resolved
// all or nothing before the first byte goes out.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "errors/imaging_error.hpp"
#include "lib/app_state.hpp"
#include "lib/command_table.hpp"
#include "lib/events.hpp"
#include "runtime/task.hpp"

namespace http_client {
class Client;
}
namespace platform {
class RawRenderer;
}

namespace imaging::publish::gallery_publish {

/// One element of "uploads".
struct PublishUploadEntry {
  std::string photo_id;
  std::string presigned_url;
  std::string content_md5;

  bool operator==(const PublishUploadEntry&) const = default;
};

/// An object with the three string keys "photoId", "presignedUrl" and
/// "contentMd5" (others ignored), or the array of those three values in that
/// order.
base::Result<PublishUploadEntry, std::string> publish_upload_entry_from_json(const nlohmann::ordered_json& value);

enum class ProgressKind : std::uint8_t { Uploading, Uploaded, Failed };

/// The payload of "gallery-publish-progress".
struct GalleryPublishProgressEvent {
  std::string photo_id;
  std::uint64_t current = 0;  // 1-based position in "uploads"
  std::uint64_t total = 0;
  ProgressKind kind = ProgressKind::Uploading;
  std::optional<errors::CommandErrorCode> error_code;  // set for Failed only

  bool operator==(const GalleryPublishProgressEvent&) const = default;
};

/// {"photoId", "current", "total", "kind", "errorCode"} in that order;
/// "errorCode" is always there (null unless failed).
void to_json(nlohmann::ordered_json& out, const GalleryPublishProgressEvent& event);

using PublishProgressSink = lib::EventSink<lib::Event::GalleryPublishProgress>;

/// The reply of `publish_gallery_uploads`.
struct PublishGalleryResult {
  std::uint64_t succeeded = 0;
  std::uint64_t failed = 0;
  std::vector<std::string> failed_ids;  // in processing order

  bool operator==(const PublishGalleryResult&) const = default;
};

/// {"succeeded", "failed", "failedIds"} in that order.
void to_json(nlohmann::ordered_json& out, const PublishGalleryResult& result);

/// An entry's gallery source, or the error that fails that entry alone.
using ResolvedSource = std::variant<std::filesystem::path, errors::CommandError>;

/// On the blocking pool: opens the engagement's existing manifest, checks
/// every entry names a kept photo of the engagement not rejected in the
/// editor (photo_not_found "photo id in upload batch is unknown or not
/// publishable" for the first that does not, failing the whole batch) and
/// resolves each entry's gallery source in order, rendering a RAW's JPEG
/// where needed.
base::Result<std::vector<ResolvedSource>, errors::CommandError> resolve_publish_sources(
    const std::filesystem::path& data_dir, std::string_view engagement_id, const std::filesystem::path& folder,
    const std::vector<PublishUploadEntry>& entries, const platform::RawRenderer* renderer);

/// On the blocking pool: marks the photo uploaded now with `sha256` in the
/// engagement's existing manifest.
base::Result<void, errors::ImagingError> stamp_photo_uploaded(const std::filesystem::path& data_dir,
                                                              std::string_view engagement_id,
                                                              std::string_view photo_id, std::string_view sha256);

/// What `publish_gallery_uploads_at` works with beyond its arguments.
struct PublishContext {
  const http_client::Client* client = nullptr;
  lib::AppState* state = nullptr;
  PublishProgressSink* sink = nullptr;
  bool allow_loopback = false;
  const platform::RawRenderer* renderer = nullptr;
};

/// The whole call after the data folder is known: clears the engagement's
/// cancel flag, resolves the batch, uploads it photo by photo and answers
/// the counts. A `CommandError` only when the batch cannot start.
runtime::Task<base::Result<PublishGalleryResult, errors::CommandError>> publish_gallery_uploads_at(
    std::filesystem::path data_dir, std::string engagement_id, std::vector<PublishUploadEntry> entries,
    PublishContext context);

}  // namespace imaging::publish::gallery_publish

template <>
struct lib::EventPayload<lib::Event::GalleryPublishProgress> {
  using type = imaging::publish::gallery_publish::GalleryPublishProgressEvent;
};

template <>
struct lib::ArgReader<std::vector<imaging::publish::gallery_publish::PublishUploadEntry>> {
  static base::Result<std::vector<imaging::publish::gallery_publish::PublishUploadEntry>, std::string> read(
      const Json& value);
};
