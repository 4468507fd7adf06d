#pragma once
// A small engagement on disk for the harness tests of the cull: previews the
// generated face models answer predictably, the rows written by SQL, the
// model paths as the harness reads them, and the harness run as a process.
// The including test file is compiled with LF_INVOKE_PATH.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "cache/manifest/schema.hpp"
#include "imaging/media/image.hpp"
#include "imaging/media/jpeg_codec.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"
#include "support/test_models.hpp"
#include "support/work_budget.hpp"

namespace cull_harness {

namespace fs = std::filesystem;
using imaging::media::Image;

inline constexpr const char* k_engagement = "eng-1";

using test_support::shell_quoted;
inline std::string quoted(const std::string& text) { return shell_quoted(text); }

// ------------------------------------------------------------ the previews

// What the test detector sees: red peaks are faces, the green at a peak sets
// the box (203: about 95 pixels), the blue its offset. The landmarker opens
// the eyes with the brightness of the face's crop.
enum class Face { Bright, Dark };

inline Image blank(std::uint32_t width, std::uint32_t height) {
  Image image{width, height, 3, std::vector<std::uint8_t>(std::size_t{width} * height * 3, 0)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) image.pixels[i + 1] = 120;
  return image;
}

inline void paint_face(Image& image, std::uint32_t x0, std::uint32_t y0, Face face) {
  const std::uint8_t level = face == Face::Bright ? 255 : 20;
  const double cx = x0 + 46, cy = y0 + 46;
  for (std::uint32_t y = y0; y < y0 + 96; ++y)
    for (std::uint32_t x = x0; x < x0 + 96; ++x) {
      auto* p = &image.pixels[(std::size_t{y} * image.width + x) * 3];
      const double d = std::hypot(x - cx, y - cy);
      const bool around = d < 8;
      p[0] = static_cast<std::uint8_t>(std::max(40.0, 255.0 - 10.0 * d));
      p[1] = around ? 203 : level;
      p[2] = around ? 0 : level;
    }
}

// Up to three faces side by side.
inline Image photo_with(std::vector<Face> faces, std::uint32_t width = 384, std::uint32_t height = 128) {
  auto image = blank(width, height);
  for (std::size_t i = 0; i < faces.size() && i < 3; ++i)
    paint_face(image, 16 + static_cast<std::uint32_t>(i) * 120, 16, faces[i]);
  return image;
}

inline void write_jpeg(const fs::path& path, const Image& image) {
  const auto bytes = imaging::media::jpeg::encode(image, 95);
  ASSERT_TRUE(bytes) << bytes.error();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// ------------------------------------------------------------ the engagement

struct Row {
  std::string id;
  std::string student;     // SQL: a quoted text or NULL
  std::string confidence;  // SQL
  std::string capture_time;
  std::optional<Image> preview;  // none: a file that is no JPEG
  std::string verdict = "'pending', NULL, NULL, 0";  // decision, rating, score, manually decided
};

inline fs::path manifest_path(const fs::path& data_dir) { return data_dir / "sessions" / k_engagement / "manifest.sqlite"; }

inline void write_engagement(const fs::path& data_dir, const std::vector<Row>& rows) {
  const auto manifest = manifest_path(data_dir);
  fs::create_directories(manifest.parent_path());
  fs::create_directories(data_dir / "previews");
  test_support::write_manifest_at_version(manifest, cache::manifest::schema::LATEST_VERSION);
  std::string sql = "DELETE FROM photos;";
  for (const auto& row : rows) {
    const auto preview = data_dir / "previews" / (row.id + ".jpg");
    if (row.preview)
      write_jpeg(preview, *row.preview);
    else
      std::ofstream(preview) << "not a JPEG";
    sql += "INSERT INTO photos (id, engagement_id, staging_path, thumbnail_path, preview_path, capture_time, "
           "camera_serial, camera_offset_id, exif_json, created_at, updated_at, bucket_student_id, bucket_confidence, "
           "cull_decision, xmp_rating, cull_score, manually_decided) VALUES ('" +
           row.id + "', '" + k_engagement + "', '/s/" + row.id + "', '', '" + preview.string() + "', '" +
           row.capture_time + "', 'SN1', 'cam-1', '{}', 'x', 'x', " + row.student + ", " + row.confidence + ", " +
           row.verdict + ");";
  }
  test_support::execute_sql(manifest, sql);
}

inline std::string model_environment() {
  return "CENTERFACE_MODEL_PATH=" + quoted(test_support::test_model("detector.onnx").string()) +
         " FACE_LANDMARKER_MODEL_PATH=" + quoted(test_support::test_model("landmarker.onnx").string()) +
         " EYE_STATE_MODEL_PATH=" + quoted(test_support::test_model("open_closed_eye.onnx").string()) +
         " EXPRESSION_MODEL_PATH=" + quoted(test_support::test_model("expression_chosen.onnx").string());
}

struct Run {
  std::vector<std::string> lines;
  int status = -1;
  std::string errors;  // the end of standard error, when the run kept it
};

inline Run run_line(const std::string& line) {
  const auto shell = test_support::run_shell(line);
  return Run{test_support::lines_of(shell.out), shell.status, {}};
}

/// Runs `line` (which must not redirect standard error itself) and keeps the
/// end of its standard error, where the harness logs and a sanitizer reports,
/// for a failing test to show.
inline Run run_line_keeping_errors(const std::string& line) {
  const test_support::TempDir dir;
  const auto file = dir.path() / "stderr.txt";
  auto run = run_line(line + " 2>" + quoted(file.string()));
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr std::size_t k_kept = 6000;
  run.errors = text.size() > k_kept ? text.substr(text.size() - k_kept) : text;
  return run;
}

inline std::string harness(const fs::path& data_dir) {
  return std::string(LF_INVOKE_PATH) + " --data-dir " + quoted(data_dir.string());
}

// ------------------------------------------------------------ time budgets

// A harness run that culls: its start-up (the runtime and one session per
// core for each model) and each photo's allowance, measured on the slowest
// case (the 640 x 480 photos of `many_buckets`, about 0.35 s a photo on two
// cores under the sanitizers, 2 s for the start-up) with a wide margin, and
// scaled by the machine's load when the test runs.
inline constexpr std::chrono::duration<double> k_cull_start_up{30.0};
inline constexpr std::chrono::duration<double> k_cull_per_photo{2.0};

/// The photos of the engagement on disk: the work a cull of it has to do.
inline std::size_t photos_in(const fs::path& data_dir) {
  if (!fs::exists(manifest_path(data_dir))) return 0;
  return std::stoul(test_support::query_text(manifest_path(data_dir), "SELECT count(*) FROM photos"));
}

/// The harness's `--timeout` option for a run that culls `photos` photos
/// (the harness takes at most an hour).
inline std::string cull_timeout(std::size_t photos) {
  const auto budget = test_support::work_budget(photos, k_cull_per_photo, k_cull_start_up);
  return " --timeout " + std::to_string(std::min<long long>(budget.count(), 3600)) + " ";
}


/// Starts `arguments` in the harness (with the model paths) and kills it
/// with SIGKILL right after it printed its first "cull-progress"; false when
/// it ended or failed before that.
inline bool kill_after_first_progress(const fs::path& data_dir, const std::string& arguments) {
  // `exec` keeps the shell's process id, printed first, for the harness.
  FILE* pipe = ::popen(
      ("echo $$; exec env " + model_environment() + " " + harness(data_dir) + " " + arguments + " 2>/dev/null").c_str(),
      "r");
  if (pipe == nullptr) return false;
  std::array<char, 65536> buffer{};
  if (std::fgets(buffer.data(), buffer.size(), pipe) == nullptr) {
    ::pclose(pipe);
    return false;
  }
  const pid_t pid = std::stoi(buffer.data());
  bool reported = false;
  while (!reported && std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
    reported = std::string(buffer.data()).starts_with(R"({"event":"cull-progress")");
  ::kill(pid, SIGKILL);
  ::pclose(pipe);
  return reported;
}

// Enough buckets that a kill right after the first report lands well before
// the last one.
inline constexpr std::size_t k_many_buckets_photos = 120;
inline std::vector<Row> many_buckets(std::uint32_t width = 640, std::uint32_t height = 480) {
  std::vector<Row> out;
  for (int b = 0; b < 40; ++b)
    for (int p = 0; p < 3; ++p) {
      char time[32];
      std::snprintf(time, sizeof time, "2024-05-01T10:%02d:%02dZ", b, p * 10);
      const std::string student = "'st-" + std::to_string(100 + b) + "'";
      out.push_back({"b" + std::to_string(100 + b) + "-" + std::to_string(p), student, "'high'", time,
                     photo_with(p == 2 ? std::vector<Face>{Face::Dark} : std::vector<Face>{Face::Bright, Face::Dark},
                                width, height)});
    }
  return out;
}

}  // namespace cull_harness
