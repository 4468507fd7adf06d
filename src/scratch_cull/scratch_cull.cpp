/*
 * Fills a fresh in-memory manifest from corpus rows, runs the cull pipeline on it and reads the
 * photos back. Each row whose file exists is inserted as a photo and then put in its kid's bucket,
 * and this must be finished before the pipeline starts. The pipeline gets a signal function that
 * runs the borrowed face models on each photo. A missing file only skips its row, while a failing
 * manifest or pipeline step ends the run with a message naming that step.
 */
#include "scratch_cull/scratch_cull.hpp"

#include <sys/stat.h>

#include <cstdio>

#include "base/utf8.hpp"
#include "cache/manifest/buckets.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "imaging/culling/run.hpp"
#include "lib/app_state.hpp"
#include "scratch_cull/stderr_progress_emitter.hpp"

namespace scratch_cull {
namespace {

using cache::manifest::Manifest;

void write_stderr(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

cache::manifest::NewPhotoRow scratch_photo(std::string_view engagement_id, const corpus::CorpusRow& row,
                                           const std::filesystem::path& file) {
  cache::manifest::NewPhotoRow photo;
  // The corpus path doubles as the photo's id, and the bucket assignment later names the photo by
  // the same string.
  photo.id = row.new_path;
  photo.engagement_id = std::string(engagement_id);
  // Placeholders nothing reads: the cull decodes the preview path, which is
  // the corpus file itself.
  photo.staging_path = "/staging/" + row.new_path;
  photo.thumbnail_path = "/thumbnails/" + row.new_path;
  photo.preview_path = base::utf8_lossy(file.native());
  // All photos share this one time, so capture time cannot tell them apart.
  photo.capture_time = std::string(k_scratch_capture_time);
  photo.exif_json = "{}";
  photo.ingest_mode = cache::manifest::IngestMode::Copy;
  return photo;
}

}  // namespace

base::Result<std::vector<cache::manifest::PhotoRow>, std::string> run_scratch_cull(
    std::string_view engagement_id, const std::vector<corpus::CorpusRow>& rows,
    const std::filesystem::path& corpus_dir, const imaging::culling::signals::ScoringProfile& profile,
    const FaceStack& face_stack) {
  auto opened = Manifest::open_in_memory();
  if (!opened) return base::fail("open_in_memory: " + opened.error().message());
  const Manifest& manifest = opened.value();

  for (const auto& row : rows) {
    const auto file = corpus_dir / row.new_path;
    struct stat info {};
    // Any stat failure counts as a missing file, and success proves only that the path exists, not
    // that it decodes.
    if (::stat(file.c_str(), &info) != 0) {
      write_stderr("  ! missing corpus file (skipping): " + base::display_path(file) + "\n");
      continue;
    }
    auto inserted = cache::manifest::photos::insert_photo(manifest, scratch_photo(engagement_id, row, file));
    if (!inserted) return base::fail("insert_photo '" + row.new_path + "': " + inserted.error().message());
    // The kid's id serves as the bucket, so rows with the same kid are culled together. The photo
    // has to be inserted before it can be assigned.
    auto assigned = cache::manifest::buckets::update_bucket_assignment(manifest, row.new_path, row.kid_id,
                                                                       cache::manifest::BucketConfidence::High);
    if (!assigned)
      return base::fail("update_bucket_assignment '" + row.new_path + "': " + assigned.error().message());
  }

  lib::AppState state;
  StderrProgressEmitter sink;
  // Kept in a local because the lambda below captures it by reference; it must live until the
  // pipeline returns.
  const auto models = face_stack.models();
  // The same per-photo call the application's cull makes.
  const imaging::culling::SignalFunction signal_function =
      [&models](const cache::manifest::PhotoRow& photo, const imaging::media::Image* image,
                const imaging::culling::signals::ScoringProfile& scoring) {
        return imaging::culling::run_face_stack(photo, image, models, scoring);
      };
  auto culled = imaging::culling::run_cull_pipeline_with_signal_fn(engagement_id, profile, manifest, state, sink,
                                                                   signal_function, nullptr);
  if (!culled) return base::fail("run_cull_pipeline_with_signal_fn: " + culled.error().message());

  // The pipeline's own return value is checked only for failure; the photos are read back from the
  // manifest, so this listing has to come after it.
  auto listed = cache::manifest::photos::list_by_engagement(manifest, engagement_id);
  if (!listed) return base::fail("list_by_engagement: " + listed.error().message());
  return std::move(listed).value();
}

}  // namespace scratch_cull
