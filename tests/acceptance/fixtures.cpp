#include "acceptance/fixtures.hpp"

#include <charconv>
#include <fstream>
#include <functional>
#include <utility>
#include <vector>

#include "cache/manifest/schema.hpp"
#include "lib/app_handle.hpp"
#include "support/camera_fixtures.hpp"
#include "support/manifest_fixtures.hpp"

namespace acceptance {
namespace {

namespace fs = std::filesystem;
namespace camera = test_support::camera;

using Built = std::optional<fs::path>;

fs::path fixture_manifest(const fs::path& data_dir) {
  const auto path = data_dir / "sessions" / test_support::k_fixture_engagement / "manifest.sqlite";
  fs::create_directories(path.parent_path());
  return path;
}

// What a card holds after a short shoot: a RAW with its in-camera JPEG, a
// lone JPEG, a second RAW shape, a file that is no image, and a hidden file.
// Real files: the JPEGs decode, the RAWs carry their previews.
fs::path write_camera_card(const fs::path& dir) {
  fs::create_directories(dir);
  camera::write_file(dir / "IMG_0001.CR2", camera::tiff_raw(camera::TiffShape::Cr2));
  camera::write_file(dir / "IMG_0001.JPG", camera::jpeg(64, 48, camera::exif_tiff(camera::typical_exif(1))));
  camera::write_file(dir / "IMG_0002.JPG", camera::jpeg(48, 64));
  camera::write_file(dir / "IMG_0010.NEF", camera::tiff_raw(camera::TiffShape::Nef));
  std::ofstream(dir / "notes.txt") << "card 1\n";
  std::ofstream(dir / ".hidden.JPG") << "not shown";
  return dir;
}

void write_run_marker(const fs::path& data_dir, std::string_view version) {
  std::ofstream(data_dir / "run-marker.json")
      << R"({"appVersion":")" << version << R"(","startedAtSecs":18000000000})";
}

struct Fixture {
  std::string_view name;
  std::function<Built(const fs::path& data_dir, const fs::path& scratch)> build;
};

const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> all = {
      // Camera files in $DATA/card, which $FIXTURE names.
      {"camera-card",
       [](const fs::path& data, const fs::path&) -> Built { return write_camera_card(data / "card"); }},
      // One camera JPEG with EXIF in $DATA/one-photo-card, which $FIXTURE names.
      {"one-photo-card",
       [](const fs::path& data, const fs::path&) -> Built {
         fs::create_directories(data / "one-photo-card");
         camera::write_file(data / "one-photo-card" / "IMG_0001.JPG",
                            camera::jpeg(64, 48, camera::exif_tiff(camera::typical_exif(1))));
         return data / "one-photo-card";
       }},
      // An empty folder in $DATA/empty-card, which $FIXTURE names.
      {"empty-card",
       [](const fs::path& data, const fs::path&) -> Built {
         fs::create_directories(data / "empty-card");
         return data / "empty-card";
       }},
      // The same files in a folder outside the data folder, which no command
      // may read until the photographer picks it.
      {"camera-card-outside",
       [](const fs::path&, const fs::path& scratch) -> Built { return write_camera_card(scratch / "card"); }},
      // The engagement's manifest as a newer build leaves it.
      {"manifest-newer",
       [](const fs::path& data, const fs::path&) -> Built {
         test_support::write_manifest_with_user_version(fixture_manifest(data), 999);
         return std::nullopt;
       }},
      {"manifest-not-sqlite",
       [](const fs::path& data, const fs::path&) -> Built {
         test_support::write_not_a_database(fixture_manifest(data));
         return std::nullopt;
       }},
      // A manifest that opens but fails its integrity check.
      {"manifest-damaged",
       [](const fs::path& data, const fs::path&) -> Built {
         test_support::write_damaged_manifest(fixture_manifest(data));
         return std::nullopt;
       }},
      // Engagement eng-1's photos from two camera bodies and from none:
      // cam-A has a photo assigned to s-1, an unassigned one and one never
      // bucketed; cam-B one unassigned photo; photo-1 has no body.
      {"camera-bodies",
       [](const fs::path& data, const fs::path&) -> Built {
         const auto manifest = fixture_manifest(data);
         test_support::write_manifest_at_version(manifest, cache::manifest::schema::LATEST_VERSION);
         test_support::execute_sql(
             manifest,
             "UPDATE photos SET bucket_student_id = 's-2', bucket_confidence = 'high';"
             "INSERT INTO photos (id, engagement_id, staging_path, thumbnail_path, preview_path, capture_time, "
             "exif_json, created_at, updated_at, camera_offset_id, bucket_student_id, bucket_confidence) VALUES "
             "('a1', 'eng-1', '/s/a1', '', '', '2024-05-01T10:01:00Z', '{}', 'x', 'x', 'cam-A', 's-1', 'high'),"
             "('a2', 'eng-1', '/s/a2', '', '', '2024-05-01T10:02:00Z', '{}', 'x', 'x', 'cam-A', NULL, 'unassigned'),"
             "('a3', 'eng-1', '/s/a3', '', '', '2024-05-01T10:03:00Z', '{}', 'x', 'x', 'cam-A', NULL, NULL),"
             "('b1', 'eng-1', '/s/b1', '', '', '2024-05-01T10:04:00Z', '{}', 'x', 'x', 'cam-B', NULL, 'unassigned');");
         return std::nullopt;
       }},
      // Engagement eng-1 after a cull that decided student s-1 (burst 0 of
      // c1 kept and c2 rejected, burst 1 of c3 left for review) and had not
      // reached s-2 (photo-1, pending); u1 has no student.
      {"culled-bursts",
       [](const fs::path& data, const fs::path&) -> Built {
         const auto manifest = fixture_manifest(data);
         test_support::write_manifest_at_version(manifest, cache::manifest::schema::LATEST_VERSION);
         test_support::execute_sql(
             manifest,
             "UPDATE photos SET bucket_student_id = 's-2', bucket_confidence = 'high';"
             "INSERT INTO photos (id, engagement_id, staging_path, thumbnail_path, preview_path, capture_time, "
             "exif_json, created_at, updated_at, bucket_student_id, bucket_confidence, cull_decision, xmp_rating, "
             "burst_index) VALUES "
             "('c1', 'eng-1', '/s/c1', '', '', '2024-05-01T10:01:00Z', '{}', 'x', 'x', 's-1', 'high', 'kept', 5, 0),"
             "('c2', 'eng-1', '/s/c2', '', '', '2024-05-01T10:02:00Z', '{}', 'x', 'x', 's-1', 'high', 'rejected', -1, 0),"
             "('c3', 'eng-1', '/s/c3', '', '', '2024-05-01T10:03:00Z', '{}', 'x', 'x', 's-1', 'high', 'undecided', NULL, 1),"
             "('u1', 'eng-1', '/s/u1', '', '', '2024-05-01T10:04:00Z', '{}', 'x', 'x', NULL, 'unassigned', 'pending', NULL, NULL);");
         return std::nullopt;
       }},
      // A file where the staging folder belongs.
      {"staging-is-a-file",
       [](const fs::path& data, const fs::path&) -> Built {
         std::ofstream(data / "staging") << "in the way";
         return std::nullopt;
       }},
      // The run marker of a run of this version that crashed.
      {"unclean-exit",
       [](const fs::path& data, const fs::path&) -> Built {
         write_run_marker(data, lib::package_version());
         return std::nullopt;
       }},
      // The run marker of an older version: the run ended in an update.
      {"unclean-exit-older-version",
       [](const fs::path& data, const fs::path&) -> Built {
         write_run_marker(data, "0.0.1");
         return std::nullopt;
       }},
  };
  return all;
}

// "manifest-vN": the engagement's manifest at schema N, as the build of that
// time left it, with one photo.
std::optional<std::uint32_t> manifest_version(std::string_view name) {
  constexpr std::string_view k_prefix = "manifest-v";
  if (!name.starts_with(k_prefix)) return std::nullopt;
  const auto digits = name.substr(k_prefix.size());
  std::uint32_t version = 0;
  const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), version);
  if (digits.empty() || error != std::errc() || stop != digits.data() + digits.size() ||
      version > cache::manifest::schema::LATEST_VERSION)
    return std::nullopt;
  return version;
}

}  // namespace

base::Result<std::optional<fs::path>, std::string> build_fixture(std::string_view name, const fs::path& data_dir,
                                                                 const fs::path& scratch) {
  if (const auto version = manifest_version(name)) {
    test_support::write_manifest_at_version(fixture_manifest(data_dir), *version);
    return Built();
  }
  for (const auto& fixture : fixtures())
    if (fixture.name == name) return fixture.build(data_dir, scratch);
  std::string known = "manifest-v0 .. manifest-v" + std::to_string(cache::manifest::schema::LATEST_VERSION);
  for (const auto& fixture : fixtures()) known += ", " + std::string(fixture.name);
  return base::fail("unknown fixture `" + std::string(name) + "`; known: " + known);
}

}  // namespace acceptance
