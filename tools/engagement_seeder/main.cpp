// engagement_seeder: loads a corpus into the application's data folder as one
// engagement (staged photos, previews, thumbnails, a fresh manifest with one
// session window per kid and every photo bucketed to its kid), ready for the
// application to finalize and cull.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "base/io_error.hpp"
#include "base/time_fmt.hpp"
#include "base/utf8.hpp"
#include "base/uuid.hpp"
#include "cache/manifest/buckets.hpp"
#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/mobile_sessions.hpp"
#include "cache/manifest/photos.hpp"
#include "cache/manifest/types.hpp"
#include "corpus/app_paths.hpp"
#include "corpus/clock.hpp"
#include "corpus/corpus_csv.hpp"
#include "corpus/identifiers.hpp"
#include "corpus/thumbnail_source.hpp"
#include "imaging/media/previews.hpp"
#include "imaging/media/raw_decode/raw_metadata.hpp"
#include "imaging/media/thumbnails.hpp"
#include "tools/common/command_line.hpp"
#include "tools/common/tool_main.hpp"
#include "tools/engagement_seeder/kid_windows.hpp"
#include "tools/engagement_seeder/staging.hpp"

namespace tools::engagement_seeder {
namespace {
namespace fs = std::filesystem;
namespace manifest = cache::manifest;
using base::display_path;

constexpr std::size_t k_progress_every = 32;

void print_usage() {
  common::print_lines({
      "engagement_seeder \u2014 populate the photographer manifest from the dev corpus",
      "",
      "Usage:",
      "  engagement_seeder \\",
      "    --corpus-dir <path>                # required; e.g. apps/photographer/fixtures-local/benchmark_corpus",
      "    [--app-data-dir <path>]            # default: platform user data dir + com.lumenfold.photographer",
      "    [--staging-root <path>]            # default: <app-data-dir>/staging/<engagement-id>",
      "    [--engagement-id <uuid>]           # default: c0420002-0000-4000-8000-000000000002",
      "    [--reset-sessions]                 # remove <app-data-dir>/sessions before seeding (clears stale/orphaned manifests)",
  });
}

void out(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
}

std::string errno_text(int err) { return base::IoError::from_errno(err).message(); }

// stat looks through symbolic links, so a link whose target is gone counts as absent. Any other
// stat failure reads as absent too.
bool exists_following_links(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

// Stored paths must stay valid wherever the application runs from.
base::Result<fs::path, std::string> absolute_path(const std::string& given, std::string_view option) {
  std::error_code error;
  auto path = fs::absolute(fs::path(given), error);
  if (error) return base::fail("resolve " + std::string(option) + " " + given + ": " + error.message());
  // Purely textual: "/data/./x/../y" becomes "/data/y" without a look at the disk, so the folder
  // need not exist yet.
  return path.lexically_normal();
}

base::Result<void, std::string> create_folder(const fs::path& folder, std::string_view what) {
  std::error_code error;
  // Makes missing parents too and accepts a folder that already exists, so a second run passes.
  fs::create_directories(folder, error);
  if (error) return base::fail(std::string(what) + " " + display_path(folder) + ": " + error.message());
  return {};
}

// The manifest and the journal files SQLite keeps beside it: a stale WAL
// left behind would be replayed into the new database.
base::Result<void, std::string> remove_prior_manifest(const fs::path& manifest_path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    const fs::path file = manifest_path.string() + suffix;
    // A file that is not there is no failure: a first run has none of them, and the journals exist
    // only at times.
    if (::unlink(file.c_str()) != 0 && errno != ENOENT)
      return base::fail("remove prior manifest " + display_path(file) + ": " + errno_text(errno));
  }
  return {};
}

// The options as typed; an optional without a value means the option was not given, which is how
// resolve knows to use a default.
struct Args {
  std::optional<std::string> corpus_dir;
  std::optional<std::string> app_data_dir;
  std::optional<std::string> staging_root;
  std::optional<std::string> engagement_id;
  bool reset_sessions = false;
};

// The options after defaults are filled in. The data and staging folders are absolute here, while
// corpus_dir stays as it was given.
struct Plan {
  fs::path corpus_dir;
  fs::path app_data_dir;
  fs::path staging_root;
  std::string engagement_id;
  bool reset_sessions = false;
};

// The order matters: the data folder and the engagement id must be settled before the staging
// root, whose default is built from both.
base::Result<Plan, std::string> resolve(const Args& args) {
  Plan plan;
  if (args.app_data_dir) {
    auto dir = absolute_path(*args.app_data_dir, "--app-data-dir");
    if (!dir) return base::fail(dir.error());
    plan.app_data_dir = std::move(dir).value();
  } else if (auto fallback = corpus::default_app_data_dir()) {
    // LUMENFOLD_DATA_DIR may name a relative folder as well.
    auto dir = absolute_path(fallback->string(), "--app-data-dir");
    if (!dir) return base::fail(dir.error());
    plan.app_data_dir = std::move(dir).value();
  } else {
    return base::fail(std::string("could not resolve --app-data-dir (no platform default)"));
  }
  if (!args.corpus_dir) return base::fail(std::string("--corpus-dir is required"));
  plan.corpus_dir = *args.corpus_dir;
  plan.engagement_id = args.engagement_id.value_or(std::string(corpus::CORPUS_ENGAGEMENT_ID));
  if (args.staging_root) {
    auto root = absolute_path(*args.staging_root, "--staging-root");
    if (!root) return base::fail(root.error());
    plan.staging_root = std::move(root).value();
  } else {
    // One folder per engagement, so two engagements seeded from the same corpus keep their staged
    // files apart.
    plan.staging_root = plan.app_data_dir / "staging" / plan.engagement_id;
  }
  plan.reset_sessions = args.reset_sessions;
  return plan;
}

// Corpus rows by outcome: when the run completes, the two counts add up to the number of rows.
struct Seeded {
  std::size_t photos = 0;
  std::size_t skipped = 0;
};

// Takes one corpus row through staging, thumbnail, preview, manifest row and bucket. The manifest
// comes last, so a photo row is inserted only once the files it names have been written. A failure
// at any step returns at once, without removing the files made so far.
base::Result<void, std::string> seed_photo(const manifest::Manifest& db, const Plan& plan, const corpus::CorpusRow& row,
                                           const fs::path& thumbnails, const fs::path& previews) {
  const fs::path corpus_file = plan.corpus_dir / row.new_path;
  const fs::path staged = plan.staging_root / row.new_path;
  const std::string staged_text = display_path(staged);
  if (auto linked = link_or_copy(corpus_file, staged); !linked) return linked;
  // One id serves the thumbnail, the preview, the photo row and the bucket, which is what ties
  // them together.
  const std::string id = sha256_of_path(staged);

  // Decoded once, at the smallest JPEG scale that still covers both
  // derivatives; the thumbnail is taken from the preview pixels when they
  // cover it (a panorama's thumbnail can be wider than its preview).
  auto source = corpus::load_image_for_derivatives(staged);
  if (!source) return base::fail("load image " + staged_text + ": " + source.error().message());
  // `image` may be scaled down, so the sizes below are worked out from `full` instead.
  const auto& [image, full] = source.value();
  auto preview_image = imaging::media::previews::make_preview(image, full);
  if (!preview_image) return base::fail("encode preview for " + staged_text + ": " + preview_image.error().message());
  const auto thumbnail_size =
      imaging::media::thumbnails::thumbnail_size(full, imaging::media::thumbnails::k_thumbnail_height);
  // Both sides must be covered, or the thumbnail would be enlarged from too few pixels. Say the
  // thumbnail is to be 4000x200 and the preview is 2000x100: the test fails and `image` is used.
  // An image without exactly three channels takes that way too.
  const bool from_preview = image.channels == 3 && preview_image.value().width >= thumbnail_size.width &&
                            preview_image.value().height >= thumbnail_size.height;
  auto thumbnail = imaging::media::thumbnails::generate_thumbnail(
      id, from_preview ? preview_image.value() : image, imaging::media::thumbnails::k_thumbnail_height, thumbnails,
      full);
  if (!thumbnail) return base::fail("generate thumbnail for " + staged_text + ": " + thumbnail.error().message());
  auto preview_bytes = imaging::media::previews::encode_preview_jpeg(preview_image.value());
  if (!preview_bytes) return base::fail("encode preview for " + staged_text + ": " + preview_bytes.error().message());
  auto preview = imaging::media::previews::write_preview_bytes(preview_bytes.value(), id, previews);
  if (!preview) return base::fail("write preview for " + staged_text + ": " + preview.error().message());

  std::string capture_time = row.capture_time;
  std::string exif_json = "{}";
  // The photo's own capture time wins over the corpus row's. Unreadable metadata is no failure:
  // the photo keeps the row's time and "{}" as its EXIF. Metadata without a capture time replaces
  // only the JSON.
  if (const auto metadata = imaging::media::raw_decode::extract_jpeg_metadata(staged)) {
    if (metadata.value().capture_time) capture_time = *metadata.value().capture_time;
    exif_json = imaging::media::raw_decode::to_json(metadata.value());
  }

  manifest::NewPhotoRow photo;
  photo.id = id;
  photo.engagement_id = plan.engagement_id;
  photo.staging_path = staged_text;
  photo.thumbnail_path = display_path(thumbnail.value());
  photo.preview_path = display_path(preview.value());
  photo.capture_time = std::move(capture_time);
  photo.camera_serial = std::string(corpus::k_corpus_camera_serial);
  photo.exif_json = std::move(exif_json);
  photo.camera_offset_id = std::string(corpus::CORPUS_CAMERA_OFFSET_ID);
  photo.ingest_mode = manifest::IngestMode::Copy;
  if (auto inserted = manifest::photos::insert_photo(db, photo); !inserted)
    return base::fail("insert photo " + staged_text + ": " + inserted.error().message());

  // compute_kid_windows derives the window's student with the same function, so the photo and the
  // session agree on the student.
  auto student = corpus::corpus_student_id(row.kid_id);
  if (!student) return base::fail(student.error());
  // Assigned straight from the corpus's kid id rather than by comparing times with the windows,
  // hence the high confidence. It follows the insert because it refers to the photo by id.
  if (auto bucketed = manifest::buckets::update_bucket_assignment(db, id, student.value(),
                                                                  manifest::BucketConfidence::High);
      !bucketed) {
    return base::fail("bucket assignment for " + id + ": " + bucketed.error().message());
  }
  return {};
}

// Works in three stages: options and corpus are checked, the folders and a fresh manifest are
// prepared, then photos are seeded one by one. The first stage reports its failures before any
// folder is made or removed, so new checks belong there.
base::Result<void, std::string> run(const std::vector<std::string>& argv) {
  Args args;
  common::CommandLine command_line;
  command_line.value("--corpus-dir", args.corpus_dir)
      .value("--app-data-dir", args.app_data_dir)
      .value("--staging-root", args.staging_root)
      .value("--engagement-id", args.engagement_id)
      .flag("--reset-sessions", args.reset_sessions);
  const auto parsed = command_line.parse(argv);
  if (!parsed) return base::fail(parsed.error());
  if (parsed.value() == common::Parsed::Help) {
    print_usage();
    return {};
  }
  auto resolved = resolve(args);
  if (!resolved) return base::fail(resolved.error());
  const Plan plan = std::move(resolved).value();

  // Checked before use, as the id goes into the default staging path, and with --reset-sessions
  // the session folder derived from it is deleted whole.
  if (!base::parse_uuid(plan.engagement_id)) {
    return base::fail("args.engagement_id is not a valid UUID (" + plan.engagement_id +
                      "): " + base::uuid_refusal(plan.engagement_id));
  }
  auto rows = corpus::parse_corpus_csv(plan.corpus_dir / "manifest.csv");
  if (!rows) return base::fail(rows.error());
  // Every row is checked before the first is seeded, because its path is joined to both the corpus
  // folder and the staging root; one refused row stops the run.
  for (const auto& row : rows.value()) {
    if (auto safe = check_new_path(row.new_path); !safe) return safe;
  }
  // This also finds kids without a student id and latest times that cannot be parsed, so these too
  // fail before anything is written.
  auto windows = compute_kid_windows(rows.value());
  if (!windows) return base::fail(windows.error());
  if (auto outside = check_staging_root(plan.staging_root, plan.corpus_dir); !outside) return outside;

  out("engagement_seeder:");
  out("  app-data-dir : " + display_path(plan.app_data_dir));
  out("  corpus-dir   : " + display_path(plan.corpus_dir));
  out("  staging-root : " + display_path(plan.staging_root));
  out("  engagement   : " + plan.engagement_id);
  out("  photos       : " + std::to_string(rows.value().size()));
  out("  kids         : " + std::to_string(windows.value().size()));

  auto manifest_path = corpus::session_manifest_path(plan.app_data_dir, plan.engagement_id);
  if (!manifest_path) return base::fail(manifest_path.error().message());
  const fs::path session_folder = manifest_path.value().parent_path();

  // Only this engagement's folder: the data folder may hold a photographer's
  // real engagements beside the corpus.
  if (plan.reset_sessions) {
    std::error_code error;
    // Asked before the removal, since remove_all does not treat a missing folder as an error and
    // the message should appear only if there was one.
    const bool existed = exists_following_links(session_folder);
    fs::remove_all(session_folder, error);
    if (error) return base::fail("reset sessions dir " + display_path(session_folder) + ": " + error.message());
    if (existed) out("  reset        : removed " + display_path(session_folder));
  }

  const fs::path thumbnails = plan.app_data_dir / "thumbnails";
  const fs::path previews = plan.app_data_dir / "previews";
  // Must follow the reset, which would otherwise take the new session folder away again.
  if (auto made = create_folder(session_folder, "create manifest parent dir"); !made) return made;
  if (auto made = create_folder(plan.staging_root, "create staging root"); !made) return made;
  if (auto made = create_folder(thumbnails, "create thumbnails dir"); !made) return made;
  if (auto made = create_folder(previews, "create previews dir"); !made) return made;
  // Done with or without --reset-sessions, so each run starts from a manifest with no rows of an
  // earlier one.
  if (auto removed = remove_prior_manifest(manifest_path.value()); !removed) return removed;

  auto opened = manifest::Manifest::open(manifest_path.value());
  if (!opened) return base::fail("open manifest " + display_path(manifest_path.value()) + ": " + opened.error().message());
  const manifest::Manifest& db = opened.value();
  if (auto state = manifest::engagement_state::insert_engagement_state(db, plan.engagement_id); !state)
    return base::fail("insert engagement state: " + state.error().message());

  const std::string fetched_at = corpus::now_rfc3339();
  for (const auto& window : windows.value()) {
    manifest::NewMobileSessionRow session;
    session.engagement_id = plan.engagement_id;
    session.student_id = window.student_id;
    session.window_start = window.earliest;
    // `end` and not `latest`: windows exclude their end, so a kid's last photo at 10:00:00 needs a
    // window that runs to 10:00:01.
    session.window_end = window.end;
    session.camera_serial = std::string(corpus::k_corpus_camera_serial);
    session.camera_offset_seconds = 0.0;
    session.camera_offset_id = std::string(corpus::CORPUS_CAMERA_OFFSET_ID);
    session.fetched_at = fetched_at;
    if (auto upserted = manifest::mobile_sessions::upsert_mobile_session(db, session); !upserted)
      return base::fail("upsert mobile session for " + window.student_id + ": " + upserted.error().message());
  }
  if (auto stamped = manifest::mobile_sessions::update_last_mobile_session_fetch(db, plan.engagement_id,
                                                                               base::time_fmt::Instant::now());
      !stamped) {
    return base::fail("update last_mobile_session_fetch_at: " + stamped.error().message());
  }

  Seeded seeded;
  std::size_t keep_flagged = 0;
  const std::size_t total = rows.value().size();
  for (const auto& row : rows.value()) {
    // Counted before the file is looked for, so flagged rows whose file is missing are included.
    keep_flagged += row.keep_flag ? 1 : 0;
    const fs::path corpus_file = plan.corpus_dir / row.new_path;
    // A missing file costs only its own row and a note on standard error, whereas a failure inside
    // seed_photo ends the run.
    if (!exists_following_links(corpus_file)) {
      const std::string note = "  ! seed: missing corpus file (skipping row): " + display_path(corpus_file) + "\n";
      std::fwrite(note.data(), 1, note.size(), stderr);
      ++seeded.skipped;
      continue;
    }
    if (auto done = seed_photo(db, plan, row, thumbnails, previews); !done) return done;
    ++seeded.photos;
    // Skipped rows do not advance this count, though `total` includes them: with 4 of 100 files
    // missing, the last progress line reads 96 of 100.
    if (seeded.photos % k_progress_every == 0)
      out("  \u2026" + std::to_string(seeded.photos) + " of " + std::to_string(total));
  }

  out("engagement_seeder: done");
  out("  photos inserted   : " + std::to_string(seeded.photos));
  // The same number as above, since seed_photo succeeds only after a high-confidence bucket
  // assignment.
  out("  high-confidence   : " + std::to_string(seeded.photos));
  if (seeded.skipped > 0) out("  skipped (missing) : " + std::to_string(seeded.skipped));
  out("  keep-flagged input: " + std::to_string(keep_flagged) + " (informational \u2014 cull decides)");
  out("  manifest          : " + display_path(manifest_path.value()));
  return {};
}

}  // namespace
}  // namespace tools::engagement_seeder

int main(int argc, char** argv) {
  // Every photo needs the same few pixel buffers of tens of megabytes. Kept
  // in the heap once freed, they are reused by the next photo; handed back
  // to the system each time, every photo would fault them in afresh.
  mallopt(M_MMAP_MAX, 0);
  // 1 << 30 is 1 GiB: free memory at the top of the heap goes back to the system only beyond that.
  // Both settings come before run_tool so that they hold for all of its work.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return tools::common::run_tool("engagement_seeder", argc, argv, tools::engagement_seeder::run);
}
