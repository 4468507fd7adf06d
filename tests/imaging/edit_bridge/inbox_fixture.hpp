/*
 * Sets up one application on a temporary folder and offers ways to prepare its state and read back
 * what happened. The paths derive from data(), so the layout lives in these few methods and must
 * agree with the code under test. add creates an engagement's manifest, so it comes before sql or
 * column for that engagement. The emitter is shared between the application and the fixture, which
 * is how events() sees what was sent.
 */
#pragma once
// An engagement for the inbox tests: a data folder with a manifest of
// exported photos, the default inbox root, an application that records its
// events and the watcher context built from them.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "imaging/edit_bridge/inbox_context.hpp"
#include "lib/dispatch_probe.hpp"
#include "support/app_fixture.hpp"
#include "support/camera_fixtures.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace imaging::edit_bridge::testing_inbox {

namespace fs = std::filesystem;

struct Photo {
  // In each initialiser the name inside the parentheses is the parameter, which hides the member
  // of the same name.
  Photo(std::string id, std::optional<std::string> export_filename, std::string status = "exported_for_editor",
        std::string capture_time = "2024-05-01T10:00:00Z", std::optional<std::string> serial = std::nullopt)
      : id(std::move(id)),
        export_filename(std::move(export_filename)),
        status(std::move(status)),
        capture_time(std::move(capture_time)),
        serial(std::move(serial)) {}
  std::string id;
  // The name without extension that inbox files are matched by: "IMG_0001" goes with IMG_0001.jpg.
  // Without a value the column stays as the insert left it.
  std::optional<std::string> export_filename;
  std::string status;
  std::string capture_time;
  std::optional<std::string> serial;
};

// Replaces an existing file, and an empty vector gives a file of 0 bytes. The stream closes within
// its statement, so the file has its full size on return.
inline void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

/// A real JPEG; different sizes give different bytes.
inline std::vector<std::uint8_t> jpeg_bytes(int width = 64, int height = 48) {
  return test_support::camera::jpeg(width, height);
}

class InboxFixture {
 public:
  explicit InboxFixture(lib::AppConfig config = {}) {
    // Replaces an emitter set by the caller. It must be in the configuration before the
    // application is built, which is why app_ is filled in the body.
    config.emitter = emitter_;
    app_.emplace(test_support::app_at(data(), std::move(config)));
    // ctx() needs this folder, since fs::canonical throws for a path that does not exist.
    fs::create_directories(inbox_root());
  }

  fs::path data() const { return dir_.path() / "data"; }
  fs::path inbox_root() const { return data() / "edit-bridge" / "inbox"; }
  fs::path folder(const std::string& engagement = "eng-1") const { return inbox_root() / engagement; }
  fs::path edited(const std::string& engagement = "eng-1") const { return data() / "edited" / engagement; }
  fs::path manifest_path(const std::string& engagement = "eng-1") const {
    return data() / "sessions" / engagement / "manifest.sqlite";
  }
  const lib::AppHandle& app() const { return *app_; }

  InboxWatchCtx ctx(InboxTimings timings = {}) const {
    // The inbox root is resolved through symbolic links here, so it may be spelled differently
    // from inbox_root(). Tests that compare logged paths have to use the resolved form.
    return InboxWatchCtx{*app_, fs::canonical(inbox_root()), data(),
                         VariantCacheDirs{data() / "thumbnails", data() / "previews"}, timings,
                         ingest::variants::source_decoding(nullptr)};
  }

  void add(const std::vector<Photo>& photos, const std::string& engagement = "eng-1") const {
    fs::create_directories(manifest_path(engagement).parent_path());
    auto opened = cache::manifest::Manifest::open(manifest_path(engagement));
    // ASSERT returns from add only, not from the calling test, which goes on with the failure
    // recorded.
    ASSERT_TRUE(opened);
    for (const auto& photo : photos) {
      // The staging path is text only; the fixture creates no such file.
      const cache::manifest::NewPhotoRow row{photo.id,       engagement,   "/staging/" + photo.id + ".CR3",
                                             "/t.jpg",       "/p.jpg",     photo.capture_time,
                                             photo.serial,   "{}",         std::nullopt,
                                             cache::manifest::IngestMode::Copy};
      ASSERT_TRUE(cache::manifest::photos::insert_photo(*opened, row));
      // NewPhotoRow is filled without these columns, so they are set in a second step. Values are
      // pasted between single quotes, so test data must not contain one.
      std::string sql = "UPDATE photos SET status = '" + photo.status + "', cull_decision = 'kept'";
      if (photo.export_filename) sql += ", export_filename = '" + *photo.export_filename + "'";
      test_support::execute_sql(manifest_path(engagement), sql + " WHERE id = '" + photo.id + "';");
    }
  }

  // The name goes into the query as it is, and the value comes back as text: a set flag reads "1".
  std::string column(const std::string& name, const std::string& id, const std::string& engagement = "eng-1") const {
    return test_support::query_text(manifest_path(engagement),
                                    "SELECT " + name + " FROM photos WHERE id = '" + id + "'");
  }
  void sql(const std::string& text, const std::string& engagement = "eng-1") const {
    test_support::execute_sql(manifest_path(engagement), text);
  }

  /// The payloads of one event, in order.
  std::vector<std::string> events(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& [event, payload] : emitter_->events())
      if (event == name) out.push_back(payload);
    return out;
  }
  std::vector<std::string> inbox_events() const { return events("bridge-inbox-event"); }

 private:
  // Declared first and so destroyed last, after the application that has its data in it.
  test_support::TempDir dir_;
  std::shared_ptr<test_support::RecordingEmitter> emitter_ = std::make_shared<test_support::RecordingEmitter>();
  std::optional<lib::AppHandle> app_;
};

/// `text` holds `part`.
inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

/// How many log lines end with `suffix` / contain `part`.
template <class Lines>
int count_containing(const Lines& lines, const std::string& part) {
  int n = 0;
  // has gives 0 or 1, so a line holding the part twice counts once.
  for (const auto& line : lines) n += has(line, part);
  return n;
}

}  // namespace imaging::edit_bridge::testing_inbox
