/*
 * Answers which of an engagement's photos need uploading again, should be taken down, match given
 * cloud ids, or belong to which student. Selectors filter the manifest rows without touching the
 * manifest, and for the first three questions a work function then turns the chosen rows into
 * records, hashing, rendering or sizing files where the record needs it. Those selectors return
 * pointers into the caller's row vector, so the vector must stay alive and unchanged while they
 * are in use. A manifest failure ends the whole query with an error, whereas a failure on one
 * photo's file is logged and leaves out that photo.
 */
#include "imaging/publish/published_queries.hpp"

#include <nlohmann/json.hpp>

#include <system_error>

#include "base/utf8.hpp"
#include "cache/manifest/photos.hpp"
#include "cache/session_path.hpp"
#include "command_kit/manifest_policy.hpp"
#include "hashing/file_hash.hpp"
#include "imaging/media/path_parts.hpp"
#include "imaging/publish/log_targets.hpp"
#include "imaging/publish/publish_set.hpp"
#include "logging/log.hpp"

namespace imaging::publish::gallery_publish {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// An absent text becomes an explicit null, so the key is still present in the object.
Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// The command's hashing function: sha256_file, its failure logged.
std::optional<std::string> sha256_or_log(const std::string& path) {
  auto digest = hashing::sha256_file(path);
  if (digest) return std::move(digest).value();
  LF_WARN(k_gallery_publish_target,
          "hashing edited JPEG failed at " + base::utf8_lossy(path) + ": " + digest.error().message());
  // The cause is logged here because the caller sees just an empty optional.
  // photos_needing_republish then logs the photo's id, so one unreadable file gives two warnings.
  return std::nullopt;
}

}  // namespace

// nlohmann finds this overload through the argument's namespace, so it must stay in the same
// namespace as RepublishPhoto. ordered_json keeps insertion order, so moving these lines reorders
// the keys in the output.
void to_json(nlohmann::ordered_json& out, const RepublishPhoto& photo) {
  out = Json::object();
  out["cloudPhotoId"] = photo.cloud_photo_id;
  out["photoId"] = photo.photo_id;
  out["sizeBytes"] = photo.size_bytes;
  out["filename"] = photo.filename;
  out["contentMd5"] = photo.content_md5;
}

void to_json(nlohmann::ordered_json& out, const UnpublishPhoto& photo) {
  out = Json::object();
  out["cloudPhotoId"] = photo.cloud_photo_id;
  out["photoId"] = photo.photo_id;
}

void to_json(nlohmann::ordered_json& out, const PublishedPhotoByCloudId& photo) {
  out = Json::object();
  out["cloudPhotoId"] = photo.cloud_photo_id;
  out["photoId"] = photo.photo_id;
  out["sourcePath"] = photo.source_path;
  out["sizeBytes"] = photo.size_bytes;
  out["filename"] = photo.filename;
}

void to_json(nlohmann::ordered_json& out, const PublishedPhotoAssignment& photo) {
  out = Json::object();
  out["cloudPhotoId"] = photo.cloud_photo_id;
  out["photoId"] = photo.photo_id;
  out["filename"] = photo.filename;
  // A photo without a student is written with "studentId": null.
  out["studentId"] = text_or_null(photo.student_id);
}

// Compares each candidate's current file hash with the hash stamped on its row. With a stamp of
// "ab12", a file hashing to "ab12" is left out and one hashing to "cd34" is returned. The hash
// function is a parameter, so the selection itself does no file access.
std::vector<const PhotoRow*> photos_needing_republish(const std::vector<PhotoRow>& rows, const Sha256Of& sha256_of) {
  std::vector<const PhotoRow*> out;
  for (const auto& row : rows) {
    // The row checks come before the hash so that files are read for real candidates only. They
    // also let republish_photos dereference the cloud id and the edited path without testing them
    // again.
    if (!in_publish_set(row) || !row.gallery_photo_id || !row.edited_jpeg_path) continue;
    const auto digest = sha256_of(*row.edited_jpeg_path);
    if (!digest) {
      LF_WARN(k_gallery_publish_target, "edited JPEG unreadable for photo " + row.id + "; skipping re-publish check");
      continue;
    }
    // No stamp counts as changed, and testing for it first keeps the dereference valid. The
    // comparison is exact text, so both sides must use the same hexadecimal case.
    if (!row.published_source_sha256 || *row.published_source_sha256 != *digest) out.push_back(&row);
  }
  return out;
}

// Needs a cloud id and a row outside the set, while photos_needing_republish needs one inside it,
// so the same row cannot be selected by both.
std::vector<const PhotoRow*> photos_to_unpublish(const std::vector<PhotoRow>& rows) {
  std::vector<const PhotoRow*> out;
  for (const auto& row : rows)
    if (row.gallery_photo_id && !in_publish_set(row)) out.push_back(&row);
  return out;
}

// The result follows the order of `rows`, not of the ids. An id that matches no row adds nothing,
// and rows sharing an id are all returned.
std::vector<const PhotoRow*> photos_by_cloud_ids(const std::vector<PhotoRow>& rows,
                                                 const std::set<std::string, std::less<>>& cloud_ids) {
  std::vector<const PhotoRow*> out;
  for (const auto& row : rows)
    if (row.gallery_photo_id && cloud_ids.contains(*row.gallery_photo_id)) out.push_back(&row);
  return out;
}

std::string assignment_filename(const PhotoRow& row) {
  if (row.export_filename) return *row.export_filename + ".jpg";
  // Path bytes need not be valid UTF-8, and nlohmann throws by default when it serializes invalid
  // text, hence the conversion.
  if (const auto name = media::path_parts::file_name(row.staging_path)) return base::utf8_lossy(*name);
  return base::utf8_lossy(row.staging_path);
}

std::vector<PublishedPhotoAssignment> published_photo_assignments(const std::vector<PhotoRow>& rows) {
  std::vector<PublishedPhotoAssignment> out;
  for (const auto& row : rows)
    if (row.gallery_photo_id)
      out.push_back({*row.gallery_photo_id, row.id, assignment_filename(row), row.bucket_student_id});
  return out;
}

// Works in two passes: the selector hashes each candidate with SHA-256 to find the changed ones,
// then the loop takes the MD5 and size of those alone. Photos that fail in either pass are missing
// from the result, so a successful answer can be incomplete.
base::Result<std::vector<RepublishPhoto>, errors::ManifestError> republish_photos(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id) {
  auto rows = cache::manifest::photos::list_by_engagement(manifest, engagement_id);
  if (!rows) return base::fail(std::move(rows).error());
  std::vector<RepublishPhoto> out;
  for (const PhotoRow* row : photos_needing_republish(rows.value(), sha256_or_log)) {
    const fs::path edited(*row->edited_jpeg_path);
    // Base64 rather than hexadecimal, the form that a Content-MD5 header carries.
    auto md5 = hashing::md5_base64_file(edited);
    if (!md5) {
      LF_WARN(k_gallery_publish_target,
              "hashing edited JPEG failed for photo " + row->id + ": " + md5.error().message() + "; skipping");
      continue;
    }
    std::error_code ec;
    // The error_code overload reports a vanished file through `ec`; the other overload would throw
    // and lose the records already gathered.
    const auto size = fs::file_size(edited, ec);
    if (ec) {
      LF_WARN(k_gallery_publish_target, "edited JPEG not accessible for photo " + row->id + ": " +
                                            base::IoError::from_code(ec).message() + "; skipping");
      continue;
    }
    out.push_back({*row->gallery_photo_id, row->id, static_cast<std::uint64_t>(size), upload_filename(*row),
                   std::move(md5).value()});
  }
  // The total counts every row of the engagement, and skipped photos are not in the first number:
  // 10 rows with 3 changed, one of them unreadable, logs "2 of 10".
  LF_INFO(k_gallery_publish_target, "get_republish_photos: " + std::to_string(out.size()) + " of " +
                                        std::to_string(rows.value().size()) + " photos need re-publish for engagement " +
                                        std::string(engagement_id));
  return out;
}

base::Result<std::vector<UnpublishPhoto>, errors::ManifestError> unpublish_photos(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id) {
  auto rows = cache::manifest::photos::list_by_engagement(manifest, engagement_id);
  if (!rows) return base::fail(std::move(rows).error());
  std::vector<UnpublishPhoto> out;
  // Needs the rows alone, so a photo whose local files are gone is still listed.
  for (const PhotoRow* row : photos_to_unpublish(rows.value())) out.push_back({*row->gallery_photo_id, row->id});
  LF_INFO(k_gallery_publish_target, "get_unpublish_photos: " + std::to_string(out.size()) + " of " +
                                        std::to_string(rows.value().size()) +
                                        " photos left the publish set for engagement " + std::string(engagement_id));
  return out;
}

// Unlike the other works it opens the manifest itself, so errors of several kinds can occur before
// the loop; each is converted to a CommandError.
base::Result<std::vector<PublishedPhotoByCloudId>, errors::CommandError> photos_by_cloud_ids_at(
    const std::filesystem::path& data_dir, std::string_view engagement_id, const std::vector<std::string>& cloud_ids,
    const platform::RawRenderer* renderer) {
  auto opened = command_kit::open_session_manifest<void>(data_dir, engagement_id,
                                                         command_kit::MissingManifest<void>::require_existing());
  if (!opened) return base::fail(errors::to_command_error(std::move(opened).error()));
  // A reference into `opened`, which therefore has to live as long as the manifest is used.
  const auto& manifest = std::get<0>(opened.value());
  auto folder = cache::session_path::gallery_src_dir(data_dir, engagement_id);
  if (!folder) return base::fail(errors::to_command_error(std::move(folder).error()));
  auto rows = cache::manifest::photos::list_by_engagement(manifest, engagement_id);
  if (!rows) return base::fail(errors::to_command_error(std::move(rows).error()));

  // The set drops repeated ids, so the final log line counts distinct ones: five requested ids
  // with one repeated are logged as "of 4".
  const std::set<std::string, std::less<>> wanted(cloud_ids.begin(), cloud_ids.end());
  std::vector<PublishedPhotoByCloudId> out;
  for (const PhotoRow* row : photos_by_cloud_ids(rows.value(), wanted)) {
    auto source = render_gallery_source_jpeg(*row, folder.value(), renderer);
    if (!source) {
      LF_WARN(k_gallery_publish_target, "gallery source JPEG render failed for retry photo " + row->id + " (" +
                                            base::utf8_lossy(row->staging_path) + "): " + source.error().message() +
                                            "; skipping");
      continue;
    }
    const auto shown = base::display_path(source.value());
    std::error_code ec;
    // Measured on the file the render step returned, not on staging_path, because that is the file
    // reported as source_path.
    const auto size = fs::file_size(source.value(), ec);
    if (ec) {
      LF_WARN(k_gallery_publish_target, "source file not accessible for retry photo " + row->id + " at " + shown +
                                            ": " + base::IoError::from_code(ec).message() + "; skipping");
      continue;
    }
    out.push_back({*row->gallery_photo_id, row->id, shown, static_cast<std::uint64_t>(size), upload_filename(*row)});
  }
  LF_INFO(k_gallery_publish_target, "get_photos_by_cloud_ids: " + std::to_string(out.size()) + " of " +
                                        std::to_string(wanted.size()) + " cloud ids resolved for engagement " +
                                        std::string(engagement_id));
  return out;
}

// Reads no photo files; an empty student id passes through as an unassigned photo.
base::Result<std::vector<PublishedPhotoAssignment>, errors::ManifestError> photo_assignments(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id) {
  auto rows = cache::manifest::photos::list_by_engagement(manifest, engagement_id);
  if (!rows) return base::fail(std::move(rows).error());
  return published_photo_assignments(rows.value());
}

}  // namespace imaging::publish::gallery_publish
