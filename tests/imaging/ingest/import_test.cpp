/*
 * Runs whole imports, in copy and reference mode, from synthetic camera cards into a temporary
 * data directory, then compares the manifest rows with the files on disk and the progress events.
 * Rows are identified by the SHA-256 of the file they name, which lets the tests prove that a
 * staged copy is whole and that a repeated import adds nothing. The emitter doubles as a trigger:
 * its callback cancels or kills an import at a known event. The interruption tests fork, so that a
 * real process dies while the parent examines what it left and runs the next import.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "cache/manifest/camera_offsets.hpp"
#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/photos.hpp"
#include "errors/command_error.hpp"
#include "hashing/file_hash.hpp"
#include "imaging/bucketing/mobile_session.hpp"
#include "imaging/ingest/copy_import.hpp"
#include "imaging/ingest/reference_import.hpp"
#include "support/app_fixture.hpp"
#include "support/camera_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace camera = test_support::camera;
using imaging::ingest::IngestResult;
using imaging::ingest::import_steps::ImportServices;

// Records the "ingest-progress" events; `on_event` runs on the emitting thread.
class RecordingEmitter : public lib::EventEmitter {
 public:
  // Must be set before an import starts, because import threads read it without the lock. Empty
  // means record only.
  std::function<void(const nlohmann::json&)> on_event;

  base::Result<void, std::string> deliver(std::string_view name, std::string_view payload) override {
    // Other events are accepted as delivered but not recorded, so the event counts in the tests
    // cover ingest progress alone.
    if (name != "ingest-progress") return {};
    auto event = nlohmann::json::parse(payload);
    {
      // The lock covers only the append. The callback runs after it is released, so it may call
      // events() without deadlocking on this mutex.
      std::lock_guard lock(mutex_);
      events_.push_back(event);
    }
    if (on_event) on_event(event);
    return {};
  }
  std::vector<nlohmann::json> events() {
    // Returns a copy made under the lock, so a caller can walk it while other threads still
    // deliver.
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  std::mutex mutex_;
  std::vector<nlohmann::json> events_;
};

// The largest single block allocated while `recording` is set, through the
// sanitizer's allocation hooks: a bound on what a decode allocates that does
// not depend on the machine's speed.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                          void (*)(const volatile void*)) __attribute__((weak));
// Atomic because the allocation hook runs on whichever thread allocates, import workers included.
std::atomic<bool> g_recording{false};
std::atomic<std::size_t> g_largest{0};

// Runs inside the allocator, so it must not allocate itself; it touches nothing but the two
// atomics.
void note_allocation(const volatile void*, std::size_t size) {
  if (!g_recording.load(std::memory_order_relaxed)) return;
  std::size_t seen = g_largest.load(std::memory_order_relaxed);
  // Raises the maximum without a lock. With 100 stored and a size of 500, another thread may store
  // 300 first: the exchange fails, reloads 300 into seen and tries again. Had the other thread
  // stored 800, the loop would end and keep it.
  while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}
// The hooks are installed as a pair; frees do not matter to a largest-block measure.
void note_free(const volatile void*) {}

// False when this build has no allocation hooks.
bool start_recording_allocations() {
  // The weak symbol is null when no sanitizer runtime is linked, so it is tested before the call.
  // The static makes the installation happen once per process, however often recording starts.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks != nullptr &&
                                __sanitizer_install_malloc_and_free_hooks(note_allocation, note_free) != 0;
  // Cleared before recording is switched on, so a block from an earlier recording cannot count in
  // this one.
  g_largest = 0;
  g_recording = installed;
  return installed;
}
std::size_t stop_recording_allocations() {
  g_recording = false;
  return g_largest.load();
}

// Paths are relative to dir and include subfolders, so two snapshots of one tree can be compared
// directly. A missing folder gives the same empty set as an empty one; tests that care about the
// difference check for the folder itself.
std::set<std::string> files_in(const fs::path& dir) {
  std::set<std::string> names;
  if (!fs::exists(dir)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), dir).string());
  return names;
}

// Gives each test its own temporary tree: a card as the source and a data directory with the
// staging root inside it. The helpers import into engagement "eng-1" with shared services, and the
// manifest is read back from disk after each run.
class Import : public ::testing::Test {
 protected:
  Import() : app_(test_support::app_at(data(), config())) { fs::create_directories(data() / "staging"); }

  // Reads emitter_ while the constructor is still initialising members, so emitter_ has to be
  // built before app_.
  lib::AppConfig config() {
    lib::AppConfig config;
    config.emitter = emitter_;
    return config;
  }
  fs::path data() const { return dir_.path() / "data"; }
  fs::path card() const { return dir_.path() / "card"; }
  // The fixture creates only the parent folder. This one appears when a copy import makes it,
  // which is how the reference test can tell that nothing was staged.
  fs::path staging_folder() const { return data() / "staging" / "eng-1"; }

  // Same names in two camera folders, a RAW with its camera JPEG, a lone
  // JPEG without EXIF, a hidden file and a name that is not UTF-8.
  void write_card() {
    fs::create_directories(card() / "DCIM" / "100CANON");
    fs::create_directories(card() / "DCIM" / "101CANON");
    // The two IMG_0001.JPG files differ in size, 64x48 against 48x64, so they hash differently: a
    // name clash between two photos, not a duplicate.
    camera::write_file(card() / "DCIM/100CANON/IMG_0001.JPG", camera::jpeg(64, 48, camera::exif_tiff(camera::typical_exif(1))));
    camera::write_file(card() / "DCIM/101CANON/IMG_0001.JPG", camera::jpeg(48, 64, camera::exif_tiff(camera::typical_exif(1))));
    camera::write_file(card() / "DCIM/100CANON/IMG_0002.CR2", camera::tiff_raw(camera::TiffShape::Cr2));
    // Shares its stem with the CR2 above, which makes it that RAW's camera JPEG rather than a
    // photo of its own.
    camera::write_file(card() / "DCIM/100CANON/IMG_0002.JPG", camera::jpeg(32, 32));
    camera::write_file(card() / "DCIM/100CANON/\xff\xfe.JPG", camera::jpeg(40, 30));
    camera::write_file(card() / "DCIM/100CANON/.hidden.JPG", camera::jpeg(16, 16));
  }

  base::Result<IngestResult, errors::ImagingError> copy_import(
      const fs::path& source, std::optional<std::string> camera = std::nullopt,
      std::optional<imaging::ingest::session_windows::Windows> windows = std::nullopt) {
    return imaging::ingest::copy::ingest_from_sd_card_inner(
        app_, data(), {"eng-1", source, data() / "staging", camera, std::move(windows)}, services_);
  }
  base::Result<IngestResult, errors::ImagingError> reference_import(const fs::path& source) {
    return imaging::ingest::reference::ingest_reference_inner(app_, data(), {"eng-1", source, std::nullopt},
                                                              services_);
  }

  // Opens the manifest afresh on each call, so the tests see what was committed to disk, including
  // what a killed child process wrote.
  std::vector<cache::manifest::PhotoRow> rows() {
    auto manifest = imaging::ingest::import_steps::open_manifest(data(), "eng-1");
    return cache::manifest::photos::list_by_engagement(manifest.value(), "eng-1").value();
  }

  // Declaration order matters here: app_ is built from the path of dir_ and from emitter_, so both
  // must stay above it.
  test_support::TempDir dir_;
  std::shared_ptr<RecordingEmitter> emitter_ = std::make_shared<RecordingEmitter>();
  lib::AppHandle app_;
  // The volume probe reports 2^50 free bytes, so the space check passes on any machine. The run
  // options keep their defaults; one test copies the services to switch parallel work off.
  ImportServices services_{[](const fs::path&) -> base::Result<imaging::ingest::disk_space::ProbedVolume,
                                                               errors::ImagingError> {
    return imaging::ingest::disk_space::ProbedVolume{"/", 1ULL << 50};
  }, {}};
};

TEST_F(Import, CopyModeStagesEachCaptureUnderItsHashAndAReimportIsAllDuplicates) {
  write_card();
  auto first = copy_import(card(), "cam-A");
  ASSERT_TRUE(first) << first.error().message();
  // Six files on the card give four captures: the two IMG_0001.JPG, the CR2 and the file with the
  // invalid name. The hidden file is passed over and the CR2's camera JPEG is not a capture of its
  // own.
  EXPECT_EQ(first->indexed, 4u);
  EXPECT_EQ(first->skipped_duplicates, 0u);
  EXPECT_TRUE(first->failures.empty());

  const auto staged = files_in(staging_folder());
  ASSERT_EQ(staged.size(), 4u);  // the RAW's camera JPEG stays on the card
  // The second IMG_0001.JPG has to be staged under another name. That name is not fixed here; the
  // count of four shows that neither copy replaced the other.
  EXPECT_TRUE(staged.contains("IMG_0001.JPG"));
  EXPECT_TRUE(staged.contains("IMG_0002.CR2"));
  EXPECT_TRUE(staged.contains("\xef\xbf\xbd\xef\xbf\xbd.JPG"));  // U+FFFD for each invalid byte
  for (const auto& row : rows()) {
    // The row id is the hash of the content, so hashing the staged file again proves that the copy
    // is complete and belongs to this row.
    EXPECT_EQ(hashing::sha256_file(row.staging_path).value(), row.id) << row.staging_path;
    EXPECT_EQ(row.camera_offset_id, std::optional<std::string>("cam-A"));
    EXPECT_TRUE(fs::exists(row.preview_path));
    EXPECT_TRUE(fs::exists(row.thumbnail_path));
  }

  auto again = copy_import(card(), "cam-A");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->indexed, 0u);
  EXPECT_EQ(again->skipped_duplicates, 4u);
  // Duplicates are recognised by content, so the second run adds no renamed copies beside the
  // first ones.
  EXPECT_EQ(files_in(staging_folder()), staged);

  // Another card with its own IMG_0001.JPG: both copies stay.
  const fs::path other = dir_.path() / "card2";
  fs::create_directories(other);
  // 80x60 matches neither earlier IMG_0001.JPG, so this is new content under a name already taken.
  camera::write_file(other / "IMG_0001.JPG", camera::jpeg(80, 60));
  auto third = copy_import(other);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->indexed, 1u);
  EXPECT_EQ(files_in(staging_folder()).size(), 5u);
  EXPECT_EQ(rows().size(), 5u);
}

TEST_F(Import, ReferenceModeRecordsTheSourcesAndWritesNothingBesideThem) {
  write_card();
  const auto card_before = files_in(card());
  auto result = reference_import(card());
  ASSERT_TRUE(result) << result.error().message();
  // A row could not name a file whose path is not UTF-8.
  EXPECT_EQ(result->indexed, 3u);
  ASSERT_EQ(result->failures.size(), 1u);
  EXPECT_EQ(result->failures[0].filename, "\xef\xbf\xbd\xef\xbf\xbd.JPG");
  // Previews and thumbnails must not land on the card either, so the whole tree is compared.
  EXPECT_EQ(files_in(card()), card_before);
  EXPECT_FALSE(fs::exists(staging_folder()));
  for (const auto& row : rows()) {
    EXPECT_EQ(row.ingest_mode, cache::manifest::IngestMode::Reference);
    // In reference mode staging_path names the source file on the card itself, and the row id is
    // the hash of that file.
    EXPECT_TRUE(row.staging_path.starts_with(card().string()));
    EXPECT_EQ(hashing::sha256_file(row.staging_path).value(), row.id);
  }
  auto again = reference_import(card());
  ASSERT_TRUE(again);
  // Three, not four: the file with the invalid name never got a row, so it cannot count as a
  // duplicate.
  EXPECT_EQ(again->skipped_duplicates, 3u);
}

TEST_F(Import, ProgressStartsWithIndexingAndCountsEachFileOnce) {
  write_card();
  ASSERT_TRUE(copy_import(card()));
  const auto events = emitter_->events();
  // One "indexing" event with the total, then one "done" event for each of the four captures.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0], (nlohmann::json{{"current", 0}, {"total", 4}, {"filename", ""}, {"stage", "indexing"}}));
  // Files finish on several threads, so the order of events is not fixed. Collecting the counters
  // in a set shows that each value from 1 to 4 came exactly once.
  std::set<std::uint64_t> currents;
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_EQ(events[i]["stage"], "done");
    EXPECT_EQ(events[i]["total"], 4);
    currents.insert(events[i]["current"].get<std::uint64_t>());
  }
  EXPECT_EQ(currents, (std::set<std::uint64_t>{1, 2, 3, 4}));

  // An empty folder: one event, nothing else.
  const fs::path empty = dir_.path() / "empty";
  fs::create_directories(empty);
  auto none = copy_import(empty);
  ASSERT_TRUE(none);
  EXPECT_EQ(none->indexed, 0u);
  EXPECT_EQ(emitter_->events().back(),
            (nlohmann::json{{"current", 0}, {"total", 0}, {"filename", ""}, {"stage", "indexing"}}));
}

TEST_F(Import, ACancelLeavesOnlyWholeFilesThatHaveTheirRows) {
  fs::create_directories(card());
  // The width grows with i, so all 40 files have different content and none can pass as a
  // duplicate of another.
  for (int i = 0; i < 40; ++i)
    camera::write_file(card() / ("IMG_" + std::to_string(1000 + i) + ".JPG"), camera::jpeg(64 + i, 48));
  // The first finished file raises the cancel flag from the thread that reports it. Workers
  // already busy may still finish theirs, so the test accepts any count from 1 to 39.
  emitter_->on_event = [this](const nlohmann::json& event) {
    if (event["stage"] == "done") app_.app_state().cancel_flag_for("eng-1")->store(true);
  };
  auto result = copy_import(card());
  ASSERT_TRUE(result);
  EXPECT_GE(result->indexed, 1u);
  EXPECT_LT(result->indexed, 40u);

  std::set<std::string> recorded;
  for (const auto& row : rows()) recorded.insert(fs::path(row.staging_path).filename().string());
  EXPECT_EQ(files_in(staging_folder()), recorded);  // no file without its row, no temporary

  // The next import starts afresh and brings in the rest.
  emitter_->on_event = nullptr;
  auto rest = copy_import(card());
  ASSERT_TRUE(rest);
  // Files finished before the cancel return as duplicates and the others as new rows, so the split
  // varies from run to run but the sum does not.
  EXPECT_EQ(rest->indexed + rest->skipped_duplicates, 40u);
  EXPECT_EQ(rows().size(), 40u);
}

TEST_F(Import, EachGuardRefusesBeforeAnythingIsCopied) {
  write_card();
  struct Case {
    const char* name;
    // Puts the manifest into the state that should block the import, before any import runs on
    // that data directory.
    std::function<void(const cache::manifest::Manifest&)> arrange;
    std::optional<std::string> camera;
    ImportServices services;
    errors::CommandErrorCode code;
  };
  // 1000 free bytes cannot hold even one photo's derivatives, so this guard trips whatever the
  // card contains.
  const auto no_room = [](const fs::path&) -> base::Result<imaging::ingest::disk_space::ProbedVolume,
                                                           errors::ImagingError> {
    return imaging::ingest::disk_space::ProbedVolume{"/", 1000};
  };
  const Case cases[] = {
      {"finalizing engagement",
       [](const auto& m) {
         // The state row must exist before it can be moved to Finalizing, hence the insert first.
         ASSERT_TRUE(cache::manifest::engagement_state::insert_engagement_state(m, "eng-1"));
         ASSERT_TRUE(cache::manifest::engagement_state::update_engagement_state(
             m, "eng-1", cache::manifest::EngagementStateKind::Finalizing, std::nullopt));
       },
       std::nullopt, services_, errors::CommandErrorCode::EngagementLocked},
      {"camera body skipped",
       [](const auto& m) {
         ASSERT_TRUE(cache::manifest::camera_offsets::upsert_camera_offset_status(
             m, "eng-1", "cam-B", cache::manifest::CameraOffsetStatus::NotUsed));
       },
       "cam-B", services_, errors::CommandErrorCode::UploadRefused},
      {"too little space", [](const auto&) {}, std::nullopt, ImportServices{no_room, {}},
       errors::CommandErrorCode::InsufficientDiskSpace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A data directory for each case, so that a lock or a skipped camera left by one case cannot
    // cause the refusal expected in the next.
    test_support::TempDir fresh;
    const fs::path data = fresh.path() / "data";
    fs::create_directories(data / "staging");
    {
      auto manifest = imaging::ingest::import_steps::open_manifest(data, "eng-1");
      ASSERT_TRUE(manifest);
      c.arrange(manifest.value());
    }
    auto app = test_support::app_at(data);
    // Mode 0 copies and mode 1 references. Both must refuse with the same code, so a guard present
    // in only one path would show here.
    for (int mode = 0; mode < 2; ++mode) {
      auto refused = mode == 0 ? imaging::ingest::copy::ingest_from_sd_card_inner(
                                     app, data, {"eng-1", card(), data / "staging", c.camera, {}}, c.services)
                               : imaging::ingest::reference::ingest_reference_inner(
                                     app, data, {"eng-1", card(), c.camera}, c.services);
      ASSERT_FALSE(refused);
      EXPECT_EQ(errors::to_command_error(refused.error()).code, c.code);
    }
    // The guards must come before any copying or rendering, so neither a staged file nor a preview
    // may exist after both refusals.
    EXPECT_TRUE(files_in(data / "staging").empty());
    EXPECT_TRUE(files_in(data / "previews").empty());
  }
}

TEST_F(Import, AKilledImportLeavesNoRowWithoutItsWholeFileAndTheNextOneCompletes) {
  fs::create_directories(card());
  // 120 larger pictures of distinct widths, so that the import is still running when ten copies
  // have been seen.
  for (int i = 0; i < 120; ++i)
    camera::write_file(card() / ("IMG_" + std::to_string(1000 + i) + ".JPG"), camera::jpeg(400 + i, 300));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // fork carries over only the calling thread, so the child builds its own app handle instead of
    // using the parent's.
    auto app = test_support::app_at(data());
    (void)imaging::ingest::copy::ingest_from_sd_card_inner(app, data(), {"eng-1", card(), data() / "staging", {}, {}},
                                                           services_);
    // _exit skips destructors and exit handlers. A normal return would let the child go on running
    // tests and tear down the fixture whose directory the parent still uses.
    _exit(0);
  }
  // Kill it once some copies have landed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (files_in(staging_folder()).size() < 10 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  kill(child, SIGKILL);
  int status = 0;
  // Waits until the child is really gone, so nothing writes to the data directory while it is
  // examined.
  waitpid(child, &status, 0);

  // A file without a row is acceptable after a kill, because the next import can deal with it. A
  // row without its whole file is not, since its hash would already mark the photo as imported.
  for (const auto& row : rows()) EXPECT_EQ(hashing::sha256_file(row.staging_path).value(), row.id);
  auto rest = copy_import(card());
  ASSERT_TRUE(rest) << rest.error().message();
  EXPECT_TRUE(rest->failures.empty());
  EXPECT_EQ(rows().size(), 120u);
  // Names starting with a dot would be unfinished copies; the completed import must have left
  // none, whether its own or the killed one's.
  for (const auto& name : files_in(staging_folder())) EXPECT_FALSE(name.starts_with(".")) << name;
}

// Captures a minute apart from 12:00 (+02:00); `two_students` puts the first
// 15 minutes in student A's window and the next 15 in B's.
void write_timed_card(const fs::path& card, int count) {
  // Count may be at most 60, because i becomes the minute of the capture time.
  fs::create_directories(card);
  for (int i = 0; i < count; ++i) {
    auto exif = camera::typical_exif();
    for (auto& field : exif.exif) {
      // Replaces only the capture time and keeps the other typical EXIF fields, so the photos
      // differ in when they were taken.
      if (field.tag != camera::tag::k_date_time_original) continue;
      const std::string minute = (i < 10 ? "0" : "") + std::to_string(i);
      field = camera::ascii(camera::tag::k_date_time_original, "2024:05:01 12:" + minute + ":00");
    }
    camera::write_file(card / ("IMG_" + std::to_string(1000 + i) + ".JPG"), camera::jpeg(64, 48, camera::exif_tiff(exif)));
  }
}

// The windows are in UTC while the card's times are at +02:00, so 12:00 on the card is 10:00Z
// here. Photo 14 falls at 10:14Z in A's window; photo 15 falls at 10:15Z, where A's window ends
// and B's begins, and belongs to B.
imaging::ingest::session_windows::Windows two_students() {
  imaging::bucketing::mobile_session::MobileSessionWindow a;
  a.student_id = "student-A";
  a.window_start = "2024-05-01T10:00:00Z";
  a.window_end = "2024-05-01T10:15:00Z";
  auto b = a;
  b.student_id = "student-B";
  b.window_start = "2024-05-01T10:15:00Z";
  b.window_end = "2024-05-01T10:30:00Z";
  return {a, b};
}

using Assignments = std::map<std::string, std::pair<std::optional<std::string>, std::optional<cache::manifest::BucketConfidence>>>;

// Keyed by content hash, so assignments from two data directories can be compared although their
// staging paths differ.
Assignments assignments_in(const fs::path& data) {
  auto manifest = imaging::ingest::import_steps::open_manifest(data, "eng-1");
  Assignments out;
  const auto rows = cache::manifest::photos::list_by_engagement(manifest.value(), "eng-1").value();
  for (const auto& row : rows) out[row.id] = {row.bucket_student_id, row.bucket_confidence};
  return out;
}

TEST_F(Import, AnImportKilledBetweenItsRowsAndItsPassIsBucketedByTheNextOne) {
  write_timed_card(card(), 30);
  const auto windows = two_students();

  // The reference: the same card imported without interruption.
  const fs::path whole = dir_.path() / "whole";
  fs::create_directories(whole / "staging");
  {
    auto app = test_support::app_at(whole);
    auto done = imaging::ingest::copy::ingest_from_sd_card_inner(
        app, whole, {"eng-1", card(), whole / "staging", {}, windows}, services_);
    ASSERT_TRUE(done) << done.error().message();
    ASSERT_TRUE(done->bucketing);
    EXPECT_EQ(done->bucketing->photos_assigned_high, 30u);
  }
  // The recovered import has to reproduce this map exactly, students and confidences alike.
  const Assignments expected = assignments_in(whole);
  ASSERT_EQ(expected.size(), 30u);

  // One file at a time, so that the 21st file's "done" event comes after
  // exactly 20 rows; the process is killed there, before its pass.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto emitter = std::make_shared<RecordingEmitter>();
    emitter->on_event = [](const nlohmann::json& event) {
      // The callback runs on the thread doing the import, and with serial work nothing else is in
      // progress, so the kill lands at the same point in each run.
      if (event["current"] == 21) kill(getpid(), SIGKILL);
    };
    lib::AppConfig config;
    config.emitter = emitter;
    auto app = test_support::app_at(data(), config);
    ImportServices serial = services_;
    // With parallel work, the 21st event could come with more or fewer rows already written.
    serial.run.parallel = false;
    (void)imaging::ingest::copy::ingest_from_sd_card_inner(
        app, data(), {"eng-1", card(), data() / "staging", {}, windows}, serial);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Had event 21 never come, the child would have reached _exit(0) and this check would fail, so
  // the test cannot pass without the interruption.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  const auto left = rows();
  ASSERT_EQ(left.size(), 20u);
  // A row without a confidence has not been through the bucketing pass. That is the state the next
  // import must recognise.
  for (const auto& row : left) EXPECT_FALSE(row.bucket_confidence) << row.id;

  auto rest = copy_import(card(), std::nullopt, windows);
  ASSERT_TRUE(rest) << rest.error().message();
  EXPECT_EQ(rest->indexed, 10u);
  EXPECT_EQ(rest->skipped_duplicates, 20u);
  EXPECT_TRUE(rest->failures.empty());
  ASSERT_TRUE(rest->bucketing);
  // The pass covers the 10 new rows and the 20 left behind, although those 20 were skipped as
  // duplicates in this run.
  EXPECT_EQ(rest->bucketing->photos_processed, 30u);
  EXPECT_EQ(assignments_in(data()), expected);

  // Nothing is left to recover: the next import buckets only what it inserts.
  auto again = copy_import(card(), std::nullopt, windows);
  ASSERT_TRUE(again);
  // All 30 files are duplicates and already bucketed, so no pass runs and the result carries no
  // bucketing report.
  EXPECT_FALSE(again->bucketing);
}

// A few bytes claiming 65500x65500 pixels: even a decode at 1/8 would need
// 8188x8188 RGB in one buffer, so the header alone refuses it.
TEST_F(Import, AJpegClaimingAHugeFrameIsRefusedFromItsHeaderAndTheRestImports) {
  fs::create_directories(card());
  camera::write_file(card() / "IMG_0001.JPG", camera::jpeg(64, 48));
  camera::write_file(card() / "IMG_0002.JPG", camera::jpeg(48, 64));
  // Holds only a header, so a refusal that names the claimed size must come from reading the
  // header, not from failing on missing pixel data.
  camera::write_file(card() / "BOMB.JPG", camera::jpeg_header_only(65500, 65500));

  const bool bounded = start_recording_allocations();
  auto result = copy_import(card());
  const std::size_t largest = stop_recording_allocations();
  // The two photos need well under a megabyte; 1/8 of the claimed frame
  // alone would be 8188x8188x3 bytes, about 200 MB.
  if (bounded) {
    EXPECT_LT(largest, std::size_t{16} << 20);
  }
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->indexed, 2u);
  ASSERT_EQ(result->failures.size(), 1u);
  EXPECT_EQ(result->failures[0].filename, "BOMB.JPG");
  EXPECT_NE(result->failures[0].reason.find("image of 65500x65500 exceeds the memory limit"), std::string::npos)
      << result->failures[0].reason;
  // The refused file leaves no copy in staging, and the two good photos are unaffected by it.
  EXPECT_EQ(files_in(staging_folder()), (std::set<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
}

TEST_F(Import, DerivativeTemporariesOfEndedWritersAreRemovedByTheNextImport) {
  fs::create_directories(card());
  camera::write_file(card() / "IMG_0001.JPG", camera::jpeg(64, 48));
  ASSERT_TRUE(copy_import(card()));
  const auto row = rows().at(0);
  const fs::path preview = row.preview_path;
  const fs::path thumbnail = row.thumbnail_path;
  // Remembered to show later that the cleanup leaves finished derivatives alone and does not write
  // them again.
  const auto preview_time = fs::last_write_time(preview);
  const auto thumbnail_time = fs::last_write_time(thumbnail);

  // A writer that has ended: a child that is gone.
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  // The child must be reaped before its pid is used. Until then it remains as a zombie and its pid
  // still counts as existing.
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  // Builds the target's name followed by the writer's pid and a counter, such as
  // "x.jpg.4321-7.tmp" for pid 4321. The pid is what tells a leftover from work in progress.
  const auto temporary = [](const fs::path& target, pid_t pid) {
    return target.parent_path() / (target.filename().string() + "." + std::to_string(pid) + "-7.tmp");
  };
  const fs::path left[] = {temporary(preview, ended), temporary(thumbnail, ended),
                           preview.parent_path().parent_path() / ("x.jpg." + std::to_string(ended) + "-0.tmp")};
  // Writers that may still be at work: this process, and one that runs.
  const fs::path kept[] = {temporary(preview, getpid()), temporary(thumbnail, 1),
                           preview.parent_path() / "notes.tmp"};
  for (const auto& path : left) camera::write_file(path, {1, 2, 3});
  for (const auto& path : kept) camera::write_file(path, {1, 2, 3});

  fs::create_directories(dir_.path() / "card2");
  camera::write_file(dir_.path() / "card2" / "IMG_0002.JPG", camera::jpeg(80, 60));
  auto next = copy_import(dir_.path() / "card2");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->indexed, 1u);
  for (const auto& path : left) EXPECT_FALSE(fs::exists(path)) << path;
  for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path;
  EXPECT_EQ(fs::last_write_time(preview), preview_time);
  EXPECT_EQ(fs::last_write_time(thumbnail), thumbnail_time);
}

}  // namespace
