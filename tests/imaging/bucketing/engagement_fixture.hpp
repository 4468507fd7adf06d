/*
 * Gives the bucketing tests a database to work on and ways to fill and inspect it. Creating an
 * Engagement makes its folder and opens the manifest; tests then add windows and photos through
 * the manifest's own insert functions and run a pass or a command against the same data folder.
 * The raw SQL helpers go by the file path rather than the open connection, so they see what has
 * been written to the database. Setup errors are reported as test failures at the point where they
 * happen.
 */
#pragma once
// A real engagement manifest in a fresh data folder, with the photos and
// cached session windows a test names, and a sink that records progress.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cache/manifest/buckets.hpp"
#include "cache/manifest/manifest.hpp"
#include "cache/manifest/mobile_sessions.hpp"
#include "cache/manifest/photos.hpp"
#include "imaging/bucketing/progress.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace bucketing_test {

// A student's session window. The constructor takes the optional parts last, so a test that does
// not care about camera offsets writes only the student, start and end.
struct Window {
  Window(std::string student, std::string start, std::string end, std::optional<std::string> body = std::nullopt,
         double offset_seconds = 0)
      : student(std::move(student)), start(std::move(start)), end(std::move(end)), body(std::move(body)),
        offset_seconds(offset_seconds) {}
  std::string student;
  std::string start;
  std::string end;
  std::optional<std::string> body;  // camera offset id
  double offset_seconds;
};

// The default staging path suits tests that work on the database alone; a test that has the file
// read must pass a real path.
struct Photo {
  Photo(std::string id, std::string capture_time, std::optional<std::string> body = std::nullopt,
        std::string staging_path = "/nowhere/photo.jpg")
      : id(std::move(id)), capture_time(std::move(capture_time)), body(std::move(body)),
        staging_path(std::move(staging_path)) {}
  std::string id;
  std::string capture_time;
  std::optional<std::string> body;  // camera offset id
  std::string staging_path;
};

// Keeps events in the order they arrive. The lock lets them be emitted from one thread while
// another looks at them.
class RecordingSink final : public imaging::bucketing::progress::BucketProgressSink {
 public:
  void emit_event(const imaging::bucketing::BucketProgressEvent& event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  // Returns a copy made under the lock, so the caller can go through it while further events
  // arrive.
  std::vector<imaging::bucketing::BucketProgressEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<imaging::bucketing::BucketProgressEvent> events_;
};

/// The manifest of engagement `id` under `data_dir()`; the connection lives
/// as long as the object.
class Engagement {
 public:
  // The folder has to exist first, because SQLite creates a missing database file but not its
  // parent directories.
  explicit Engagement(std::string id = "eng-1") : id_(std::move(id)) {
    std::filesystem::create_directories(path().parent_path());
    auto opened = cache::manifest::Manifest::open(path());
    if (!opened) ADD_FAILURE() << opened.error().message();
    manifest_.emplace(std::move(opened).value());
  }

  const std::string& id() const { return id_; }
  std::filesystem::path data_dir() const { return dir_.path(); }
  // This layout is the one the commands look in when their app is rooted at data_dir(), so a test
  // and a command share one manifest.
  std::filesystem::path path() const { return dir_.path() / "sessions" / id_ / "manifest.sqlite"; }
  const cache::manifest::Manifest& manifest() const { return *manifest_; }

  // No bucket is set here: a photo reads as "none" in bucket_of until a pass or a manual change
  // gives it one.
  void add(const Photo& photo) const {
    cache::manifest::NewPhotoRow row;
    row.id = photo.id;
    row.engagement_id = id_;
    row.staging_path = photo.staging_path;
    row.capture_time = photo.capture_time;
    row.exif_json = "{}";
    row.camera_offset_id = photo.body;
    const auto inserted = cache::manifest::photos::insert_photo(*manifest_, row);
    if (!inserted) ADD_FAILURE() << inserted.error().message();
  }

  // An upsert, unlike the insert for photos. The fetch time is a constant, so rows do not depend
  // on the clock.
  void add(const Window& window) const {
    cache::manifest::NewMobileSessionRow row;
    row.engagement_id = id_;
    row.student_id = window.student;
    row.window_start = window.start;
    row.window_end = window.end;
    row.camera_offset_id = window.body;
    row.camera_offset_seconds = window.offset_seconds;
    row.fetched_at = "2024-05-01T00:00:00+00:00";
    const auto upserted = cache::manifest::mobile_sessions::upsert_mobile_session(*manifest_, row);
    if (!upserted) ADD_FAILURE() << upserted.error().message();
  }

  void sql(const std::string& statement) const { test_support::execute_sql(path(), statement); }
  std::string query(const std::string& statement) const { return test_support::query_text(path(), statement); }

  // A failed query and a missing row both count as a failure, and the empty row returned lets the
  // test run on to its other checks.
  cache::manifest::PhotoRow photo(const std::string& id) const {
    auto row = cache::manifest::photos::get_photo(*manifest_, id);
    if (!row || !row.value()) {
      ADD_FAILURE() << "no photo " << id;
      return {};
    }
    return *row.value();
  }

  /// "high s-a", "unassigned", "manual_override", or "none" (never bucketed).
  std::string bucket_of(const std::string& id) const {
    const auto row = photo(id);
    if (!row.bucket_confidence) return "none";
    std::string text(cache::manifest::to_text(*row.bucket_confidence));
    // The student is added only when there is one, which tells "manual_override s-b" from a photo
    // set by hand to no student.
    if (row.bucket_student_id) text += " " + *row.bucket_student_id;
    return text;
  }

 private:
  // Declared before manifest_ and so destroyed after it: the connection closes before the
  // directory object goes.
  test_support::TempDir dir_;
  std::string id_;
  std::optional<cache::manifest::Manifest> manifest_;
};

}  // namespace bucketing_test
