/*
 * Picks the photos still to be published and finds or makes the JPEG each one uploads.
 * eligible_publish_photos_at opens the manifest, filters its rows and turns each candidate into a
 * reply entry with path, size, MD5 and published name. A trouble with the manifest or the folder
 * fails the whole call, while a trouble with one photo only drops that photo. The source comes
 * from render_gallery_source_jpeg, which decodes a RAW only when neither an edited JPEG nor a JPEG
 * capture is at hand. Renders share a process-wide table of locks, one per target file.
 */
#include "imaging/publish/publish_set.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/utf8.hpp"
#include "cache/manifest/photos.hpp"
#include "cache/session_path.hpp"
#include "command_kit/manifest_policy.hpp"
#include "hashing/file_hash.hpp"
#include "imaging/media/formats.hpp"
#include "imaging/media/path_parts.hpp"
#include "imaging/media/previews.hpp"
#include "imaging/media/raw_preview.hpp"
#include "imaging/media/tmp_files.hpp"
#include "imaging/publish/log_targets.hpp"
#include "logging/log.hpp"

namespace imaging::publish::gallery_publish {
namespace {

namespace fs = std::filesystem;
using cache::manifest::CullDecision;
using errors::CommandError;
using errors::ImagingError;

bool is_jpeg_name(std::string_view path) {
  return media::formats::has_extension_in(fs::path(std::string(path)), media::formats::JPEG_EXTENSIONS);
}

// One lock per rendered target, so that two renders of one photo in this
// process run one after the other and the second finds the first's file.
// Entries go when no render holds them.
class RenderLocks {
 public:
  // The table keeps only weak pointers, so the caller must hold the returned pointer for as long
  // as it uses the mutex; once the last holder lets go, the entry expires and a later call sweeps
  // it out.
  std::shared_ptr<std::mutex> for_target(const fs::path& target) {
    std::lock_guard lock(mutex_);
    for (auto it = locks_.begin(); it != locks_.end();) it = it->second.expired() ? locks_.erase(it) : std::next(it);
    auto& slot = locks_[target.native()];
    auto held = slot.lock();
    // Either no render ever used this target or its last holder is gone, so a new mutex is made. A
    // live one is shared, which is what makes two renders of one target wait for each other.
    if (!held) {
      held = std::make_shared<std::mutex>();
      slot = held;
    }
    return held;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::weak_ptr<std::mutex>> locks_;
};

// The static local gives callers on different threads the same table, and C++ guarantees that its
// first construction is thread-safe.
RenderLocks& render_locks() {
  static RenderLocks locks;
  return locks;
}

// A photo id names a file in the gallery-source folder: it must be one plain
// path segment (the store's ids are 64 hexadecimal characters).
bool is_plain_segment(std::string_view id) {
  // A slash would turn the id into a path through other folders, and a NUL would cut the name
  // short where the system reads it as a C string.
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string_view::npos &&
         id.find('\0') == std::string_view::npos;
}

base::Result<fs::path, ImagingError> render_raw_source(const PhotoRow& row, const fs::path& folder,
                                                       const platform::RawRenderer* renderer) {
  // The id is checked before anything touches the disk, since it becomes part of the target path
  // below.
  if (!is_plain_segment(row.id))
    return base::fail(ImagingError(ImagingError::PathUnresolved{"photo id is not a file name: " + row.id}));
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Only the error code is tested: create_directories also returns false when the folder is
  // already there, which is no failure.
  if (ec) return base::fail(ImagingError(base::IoError::from_code(ec)));

  const fs::path target = rendered_source_path(folder, row.id);
  // Declared before the guard, so it is destroyed after it: the mutex must outlive the unlock. The
  // existence test has to come after locking, or two renders could both find no file and both
  // decode.
  const auto lock = render_locks().for_target(target);
  std::lock_guard render(*lock);
  // Any metadata at all means an earlier render finished: the file only ever
  // appears under this name complete.
  if (fs::status(target, ec).type() != fs::file_type::not_found && !ec) return target;

  LF_INFO(k_gallery_publish_target,
          "rendering RAW gallery source JPEG for photo " + row.id + " from " + base::utf8_lossy(row.staging_path));
  auto preview = media::raw_decode::extract_raw_preview(fs::path(row.staging_path), renderer);
  if (!preview) return base::fail(std::move(preview).error());
  auto encoded = media::previews::encode_preview_from_dynamic_image(preview.value());
  if (!encoded) return base::fail(std::move(encoded).error());
  // The existence test above takes a file under this name as finished, so the bytes must appear
  // there in one step; a partial file would be reused by later calls.
  if (auto written = media::write_bytes_atomic(target, encoded.value()); !written)
    return base::fail(ImagingError(std::move(written).error()));
  LF_INFO(k_gallery_publish_target, "gallery source JPEG rendered: " + std::to_string(encoded.value().size()) +
                                        " bytes at " + base::display_path(target));
  return target;
}

// One eligible row as the reply describes it, or nothing (logged) when its
// source cannot be had, hashed or measured.
std::optional<EligiblePublishPhoto> describe_eligible(const PhotoRow& row, const fs::path& folder,
                                                      const platform::RawRenderer* renderer) {
  auto source = render_gallery_source_jpeg(row, folder, renderer);
  if (!source) {
    LF_WARN(k_gallery_publish_target, "gallery source JPEG render failed for photo " + row.id + " (" +
                                          base::utf8_lossy(row.staging_path) + "): " + source.error().message() +
                                          "; skipping");
    return std::nullopt;
  }
  const auto shown = base::display_path(source.value());
  // Also the first real test that the file can be read, because an edited JPEG or a JPEG capture
  // is passed on without a check for existence.
  auto md5 = hashing::md5_base64_file(source.value());
  if (!md5) {
    LF_WARN(k_gallery_publish_target, "hashing source JPEG failed for photo " + row.id + " at " + shown + ": " +
                                          md5.error().message() + "; skipping");
    return std::nullopt;
  }
  std::error_code ec;
  // The error_code overload turns a file that vanished after hashing into a skipped photo instead
  // of an exception that would end the whole listing.
  const auto size = fs::file_size(source.value(), ec);
  if (ec) {
    LF_WARN(k_gallery_publish_target, "source file not accessible for photo " + row.id + " at " + shown + ": " +
                                          base::IoError::from_code(ec).message() + "; skipping");
    return std::nullopt;
  }
  // An override without a student does not count: ManualOverride with an empty student id is
  // reported as false.
  const bool manual = row.bucket_confidence == cache::manifest::BucketConfidence::ManualOverride &&
                      row.bucket_student_id.has_value();
  // The filename comes from the row, not from the source path, so an edited or rendered JPEG still
  // goes out under its capture's name.
  return EligiblePublishPhoto{row.id,   shown,           static_cast<std::uint64_t>(size), row.bucket_student_id,
                              manual,   upload_filename(row), std::move(md5).value()};
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const EligiblePublishPhoto& photo) {
  out = nlohmann::ordered_json::object();
  out["photoId"] = photo.photo_id;
  out["sourcePath"] = photo.source_path;
  out["sizeBytes"] = photo.size_bytes;
  // The key is written even without a student, as null, so the object has the same seven keys for
  // every photo.
  out["studentId"] = photo.student_id ? nlohmann::ordered_json(*photo.student_id) : nlohmann::ordered_json(nullptr);
  out["manualStudentOverride"] = photo.manual_student_override;
  out["filename"] = photo.filename;
  out["contentMd5"] = photo.content_md5;
}

bool in_publish_set(const PhotoRow& row) {
  return row.cull_decision == CullDecision::Kept && !row.editor_rejected.value_or(false);
}

// The pointers refer into `rows`, which must outlive the result and not be resized meanwhile. Of
// three rows, one kept without a cloud id, one kept with one and one rejected in the editor, only
// the first is returned.
std::vector<const PhotoRow*> eligible_photos_for_publish(const std::vector<PhotoRow>& rows) {
  std::vector<const PhotoRow*> out;
  for (const auto& row : rows)
    if (in_publish_set(row) && !row.gallery_photo_id) out.push_back(&row);
  return out;
}

std::string upload_filename(const PhotoRow& row) {
  const auto name = media::path_parts::file_name(row.staging_path);
  if (!name) return row.id + ".jpg";
  if (is_jpeg_name(row.staging_path)) return base::utf8_lossy(*name);
  // "/in/A1.cr3" gives the stem "A1" and so "A1.jpg"; if no stem can be had, the full file name
  // takes its place before ".jpg".
  const auto stem = media::path_parts::stem(row.staging_path);
  return base::utf8_lossy(stem.value_or(*name)) + ".jpg";
}

// Named by id and not by capture name, so two captures that are both called "A1.cr3" get separate
// files. The id is not checked here; render_raw_source does that before it calls.
std::filesystem::path rendered_source_path(const std::filesystem::path& folder, std::string_view photo_id) {
  return folder / (std::string(photo_id) + ".jpg");
}

base::Result<std::filesystem::path, errors::ImagingError> render_gallery_source_jpeg(
    const PhotoRow& row, const std::filesystem::path& folder, const platform::RawRenderer* renderer) {
  // The edited JPEG wins even when the capture is itself a JPEG, so edits are what gets published.
  // The order also means that `folder` and `renderer` matter only for the last case.
  if (row.edited_jpeg_path) return fs::path(*row.edited_jpeg_path);
  if (is_jpeg_name(row.staging_path)) return fs::path(row.staging_path);
  return render_raw_source(row, folder, renderer);
}

base::Result<std::vector<EligiblePublishPhoto>, errors::CommandError> eligible_publish_photos_at(
    const std::filesystem::path& data_dir, std::string_view engagement_id, const platform::RawRenderer* renderer) {
  auto opened = command_kit::open_session_manifest<void>(data_dir, engagement_id,
                                                         command_kit::MissingManifest<void>::require_existing());
  if (!opened) return base::fail(errors::to_command_error(std::move(opened).error()));
  // Taking the first alternative unchecked relies on the require_existing policy above, under
  // which a missing manifest comes back as an error.
  const auto& manifest = std::get<0>(opened.value());
  auto folder = cache::session_path::gallery_src_dir(data_dir, engagement_id);
  if (!folder) return base::fail(errors::to_command_error(std::move(folder).error()));
  auto rows = cache::manifest::photos::list_by_engagement(manifest, engagement_id);
  if (!rows) return base::fail(errors::to_command_error(std::move(rows).error()));

  std::vector<EligiblePublishPhoto> out;
  // The row pointers stay valid because `rows` lives to the end of the function. Photos are
  // described one after the other, so a first listing with many RAW files pays for each render
  // here.
  for (const PhotoRow* row : eligible_photos_for_publish(rows.value()))
    if (auto photo = describe_eligible(*row, folder.value(), renderer)) out.push_back(std::move(*photo));
  // Counts the photos in the reply; those skipped with a warning are not included.
  LF_INFO(k_gallery_publish_target, "get_eligible_publish_photos: " + std::to_string(out.size()) +
                                        " eligible photos for engagement " + std::string(engagement_id));
  return out;
}

}  // namespace imaging::publish::gallery_publish
