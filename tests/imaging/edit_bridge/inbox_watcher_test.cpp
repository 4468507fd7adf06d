/*
 * Tests the inbox watcher at three levels. Some tests start the complete watcher on an inotify
 * source and drop files into the inbox; others build the shared state by hand and call the
 * dispatch or rescan step directly, to control when each happens; the last ones call the file
 * helpers alone. Jobs run on other threads, so a test waits with eventually for an event, a log
 * record or an empty key set. Tests of the running watcher that go on to check the manifest first
 * stop it and wait for the pool.
 */
#include "imaging/edit_bridge/inbox_watcher.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/lock_recover.hpp"
#include "imaging/edit_bridge/inbox_file.hpp"
#include "imaging/edit_bridge/inbox_files.hpp"
#include "imaging/edit_bridge/inbox_fixture.hpp"
#include "imaging/edit_bridge/inbox_loop.hpp"
#include "logging/log_capture.hpp"
#include "platform/linux/inotify_file_events.hpp"
#include "runtime/idle.hpp"

namespace imaging::edit_bridge {
namespace {

using namespace testing_inbox;
using Clock = std::chrono::steady_clock;

// The receive wait and the stability poll are both 20 ms, so a stop is noticed soon and files
// settle quickly.
constexpr InboxTimings k_fast{std::chrono::milliseconds(20), 3, std::chrono::milliseconds(20), 10};

// Checks every 10 ms for up to 10 seconds. The last check after the deadline catches a condition
// that came true during the final sleep.
bool eventually(const std::function<bool()>& condition) {
  for (const auto deadline = Clock::now() + std::chrono::seconds(10); Clock::now() < deadline;) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// How many records so far contain `part`.
int logged(const lf_test::LogCapture& capture, const std::string& part) {
  int n = 0;
  for (const auto& event : capture.events()) n += has(event.message, part);
  return n;
}

class InboxWatcher : public testing::Test {
 protected:
  // The source has to be registered before a start, which otherwise fails with "no file-event
  // source".
  InboxWatcher() { (void)fx_.app().manage<platform::FileEvents>(std::make_shared<platform::linux::InotifyFileEvents>()); }
  // Runs before fx_ is destroyed, also when an ASSERT left the test early, so the watcher and jobs
  // on the pool get up to 20 seconds to finish while their folder and application still exist.
  ~InboxWatcher() override { stop_and_wait(); }

  // An empty text means that the start succeeded.
  std::string start(const std::string& root, const InboxTimings& timings = k_fast) {
    const auto started = start_inbox_watcher_inner(fx_.app(), root, timings);
    return started ? "" : started.error().message;
  }
  bool running() {
    auto& slot = fx_.app().app_state().inbox_watcher();
    // The handle is also changed by starts and stops, so it is read under the slot's mutex.
    const auto lock = base::lock_recover(slot.mutex);
    return slot.handle != nullptr;
  }
  void stop_and_wait() {
    // The stop returns before the thread has ended and leaves the release to the pool, hence the
    // wait for idle after it.
    stop_inbox_watcher(fx_.app().app_state());
    (void)runtime::wait_until_idle(Clock::now() + std::chrono::seconds(20));
  }
  bool saw(const std::string& kind, const std::string& filename) const {
    for (const auto& payload : fx_.inbox_events())
      if (has(payload, "\"filename\":\"" + filename + "\",\"kind\":\"" + kind + "\"")) return true;
    return false;
  }

  InboxFixture fx_;
};

TEST_F(InboxWatcher, RefusedStartsLeaveTheRunningWatcher) {
  ASSERT_EQ(start(fx_.inbox_root().string()), "");
  // The parent of the data folder lies outside the allowed roots. The start is refused before it
  // touches the watcher already running.
  EXPECT_EQ(start(fx_.data().parent_path().string()), "Path is not under an allowed root");
  EXPECT_TRUE(running());

  InboxFixture bare;  // no file-event source
  const auto refused = start_inbox_watcher_inner(bare.app(), bare.inbox_root().string(), k_fast);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Failed to resolve path: notify init failed: no file-event source");
  // The cache folders are there although the start failed, so they are made before the file-event
  // source is asked for.
  EXPECT_TRUE(fs::is_directory(bare.data() / "thumbnails"));
}

TEST_F(InboxWatcher, StartingAgainEndsTheFirstThreadBeforeReturning) {
  lf_test::LogCapture capture;
  ASSERT_EQ(start(fx_.inbox_root().string()), "");
  ASSERT_EQ(start(fx_.inbox_root().string()), "");
  // The capture ends while the second watcher still runs, so its later exit is not recorded. The
  // one exit line counted below is therefore the first thread's, written before the second start
  // returned.
  capture.stop();
  EXPECT_EQ(count_containing(capture.file_lines(), "global inbox watcher loop exiting"), 1);
  EXPECT_EQ(count_containing(capture.file_lines(),
                             "global inbox watcher started at " + fs::canonical(fx_.inbox_root()).string()),
            2);
}

TEST_F(InboxWatcher, StopReturnsAtOnceAndReleasesOnThePool) {
  {
    lf_test::LogCapture capture;
    stop_and_wait();  // nothing running: nothing said
    capture.stop();
    EXPECT_TRUE(capture.file_lines().empty());
  }
  // A long receive wait: the release on the pool takes up to that long, the
  // stop itself does not wait for it.
  constexpr auto receive_wait = std::chrono::seconds(3);
  // The thread may sit in its receive for up to 3 seconds. A stop that joined it would likely
  // exceed the 1.5 seconds allowed below.
  ASSERT_EQ(start(fx_.inbox_root().string(), {receive_wait, 10, std::chrono::milliseconds(20), 5}), "");
  lf_test::LogCapture capture;
  const auto before = Clock::now();
  EXPECT_EQ(test_support::describe(test_support::call_command(fx_.app(), "edit_bridge_stop_inbox_watcher", "{}")),
            "resolved null");
  EXPECT_LT(Clock::now() - before, receive_wait / 2);
  // The slot is already empty here, though the thread may still be waiting; its exit is looked for
  // only after the pool is idle.
  EXPECT_FALSE(running());
  (void)runtime::wait_until_idle(Clock::now() + std::chrono::seconds(20));
  capture.stop();
  EXPECT_EQ(count_containing(capture.file_lines(), "global inbox watcher loop exiting"), 1);
  EXPECT_EQ(count_containing(capture.file_lines(), "inbox watcher stopped"), 1);
}

TEST_F(InboxWatcher, EventsReachTheRightFilesOnly) {
  fx_.add({{"p1", "IMG_0001"}, {"p2", "IMG_0002"}, {"p3", "IMG_0003"}});
  ASSERT_EQ(start(fx_.inbox_root().string()), "");
  write_bytes(fx_.inbox_root() / "IMG_0002.jpg", jpeg_bytes());          // no engagement folder
  write_bytes(fx_.inbox_root() / "bad id" / "IMG_0002.jpg", jpeg_bytes());  // not an engagement id
  write_bytes(fx_.folder() / "IMG_0003.tif", jpeg_bytes());              // not an image for the bridge
  write_bytes(fx_.folder() / "IMG_0003.xmp", {'<', 'x', '/', '>'});
  // Written after the files that must be passed over, so that waiting for its event gives those
  // time to be handled.
  write_bytes(fx_.folder() / "IMG_0001.JPG", jpeg_bytes());
  // The folder below eng-1 still belongs to that engagement. The extension decides the expected
  // format, so JPEG bytes under a PNG name are refused and p2 keeps its status.
  write_bytes(fx_.folder() / "sub" / "img_0002.PNG", jpeg_bytes(40, 30));  // a JPEG's bytes: a failed job
  ASSERT_TRUE(eventually([&] { return saw("reattached", "IMG_0001.JPG"); }));
  stop_and_wait();
  EXPECT_EQ(fx_.column("status", "p1"), "edited");
  EXPECT_EQ(fx_.column("status", "p2"), "exported_for_editor");
  EXPECT_EQ(fx_.column("status", "p3"), "exported_for_editor");
  // The .tif and the .xmp give no event at all, not even "processing".
  for (const auto& payload : fx_.inbox_events()) EXPECT_FALSE(has(payload, "IMG_0003")) << payload;
  EXPECT_FALSE(saw("reattached", "IMG_0002.jpg"));
}

TEST_F(InboxWatcher, DuplicateDispatchesShareOneJobUntilItEnds) {
  fx_.add({{"p1", "IMG_0001"}});
  const InboxWatchCtx ctx = fx_.ctx({std::chrono::milliseconds(20), 3, std::chrono::milliseconds(10), 15});
  // The stop flag stays false and the key set starts empty, as for a new watcher, but no thread is
  // running: jobs start only where the test asks for them.
  const inbox_loop::WatchShared shared{std::make_shared<InboxWatchCtx>(ctx), std::make_shared<std::atomic<bool>>(false),
                                       std::make_shared<inbox_loop::InFlightKeys>()};
  const reattach::EngagementFolder folder{"eng-1", fx_.edited()};
  // No watcher is started here, so the test makes the target folder itself.
  fs::create_directories(folder.edited_folder);
  const auto empty = fx_.folder() / "IMG_0001.jpg";  // stays at 0 bytes: never settles
  write_bytes(empty, {});

  lf_test::LogCapture capture;
  // The first call takes the key and starts a job that keeps waiting for a size above 0. While it
  // waits, calls for the same photo give false.
  EXPECT_TRUE(inbox_loop::dispatch_jpeg_job(shared, folder, empty));
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(inbox_loop::dispatch_jpeg_job(shared, folder, empty));
  // The key ignores letter case and extension, so img_0001.PNG shares it with IMG_0001.jpg.
  EXPECT_FALSE(inbox_loop::dispatch_jpeg_job(shared, folder, fx_.folder() / "img_0001.PNG"));
  // An empty key set is the sign that the job has ended; the key is given back after a failure as
  // well.
  ASSERT_TRUE(eventually([&] {
    const auto lock = base::lock_recover(shared.keys->mutex);
    return shared.keys->keys.empty();
  }));
  capture.stop();
  const auto path = empty.string();
  // One failure line for six dispatches proves that a single job ran.
  EXPECT_EQ(count_containing(capture.file_lines(),
                             "debounce failed for " + path + ": File I/O error: JPEG never stabilised: " + path),
            1);
  EXPECT_EQ(count_containing(capture.file_lines(), "wait_for_stable IMG_0001.jpg never stabilised after "), 1);
  // A file that never settles is not announced: "processing" comes only once it has been found
  // stable.
  EXPECT_TRUE(fx_.inbox_events().empty());

  // Released: the next event starts a job again.
  write_bytes(empty, jpeg_bytes());
  EXPECT_TRUE(inbox_loop::dispatch_jpeg_job(shared, folder, empty));
  ASSERT_TRUE(eventually([&] { return saw("reattached", "IMG_0001.jpg"); }));
}

TEST_F(InboxWatcher, RescansPickUpOnlyPhotosStillWaitingForTheEditor) {
  fx_.add({{"p1", "IMG_0001", "ingested"}, {"p2", "IMG_0002"}});
  // Both files are in place before the watcher starts, so no file event tells of them and only a
  // rescan can find them.
  write_bytes(fx_.folder() / "IMG_0001.jpg", jpeg_bytes());
  write_bytes(fx_.folder() / "IMG_0002.JPG", jpeg_bytes(40, 30));  // a rescan looks for ".jpg" only
  lf_test::LogCapture capture;
  ASSERT_EQ(start(fx_.inbox_root().string()), "");
  // The status may change only after the first rescan has finished, or that rescan could pick up
  // p1 and the candidate count checked below would not be 0.
  ASSERT_TRUE(eventually([&] { return logged(capture, "rescan(initial)") > 0; }));
  // The photo is sent after its file arrived: only an idle rescan can see it.
  fx_.sql("UPDATE photos SET status = 'exported_for_editor' WHERE id = 'p1';");
  ASSERT_TRUE(eventually([&] { return saw("reattached", "IMG_0001.jpg"); }));
  stop_and_wait();
  capture.stop();
  // No candidates: p1 is not yet waiting for the editor, and the file for p2 ends in .JPG.
  EXPECT_EQ(count_containing(capture.file_lines(), "rescan(initial) engagements=1 candidates=0 dispatched=0 in "), 1);
  EXPECT_EQ(fx_.column("status", "p2"), "exported_for_editor");
  EXPECT_EQ(fx_.inbox_events().size(), 2U);  // edited now: later rescans leave it alone
}

TEST_F(InboxWatcher, StatusFilesAreHandledAtAnyDepth) {
  fx_.add({{"p1", "IMG_0001"}, {"p2", "IMG_0002"}});
  ASSERT_EQ(start(fx_.inbox_root().string()), "");
  // The bytes spell {"version":1,"rejectedStems":["img_0002"]}. The stem is in lower case, yet it
  // marks the photo exported as IMG_0002.
  write_bytes(fx_.folder() / "sub" / ".lumenfold-status.json",
              std::vector<std::uint8_t>({'{', '"', 'v', 'e', 'r', 's', 'i', 'o', 'n', '"', ':', '1', ',', '"', 'r', 'e',
                                         'j', 'e', 'c', 't', 'e', 'd', 'S', 't', 'e', 'm', 's', '"', ':', '[', '"', 'i',
                                         'm', 'g', '_', '0', '0', '0', '2', '"', ']', '}'}));
  ASSERT_TRUE(eventually([&] { return !fx_.events("bridge-status-event").empty(); }));
  stop_and_wait();
  // The engagement comes from the first folder below the inbox root, not from the folder that
  // holds the file.
  EXPECT_EQ(fx_.events("bridge-status-event").front(), R"({"engagementId":"eng-1","rejectedCount":1})");
  EXPECT_EQ(fx_.column("editor_rejected", "p2"), "1");
}

TEST_F(InboxWatcher, ASlowlyWrittenEditIsReattachedOnceWhenWhole) {
  fx_.add({{"p1", "IMG_0001"}});
  const auto whole = jpeg_bytes(320, 240);
  // Resolved like the watcher's own root, because the log text searched for contains the full
  // path.
  const auto path = fs::canonical(fx_.inbox_root()) / "eng-1" / "IMG_0001.jpg";
  const auto refused = "inbox file " + path.string() + " not taken as an edit: ";
  fs::create_directories(path.parent_path());
  lf_test::LogCapture capture;
  ASSERT_EQ(start(fx_.inbox_root().string()), "");
  // Each pause lasts until the part written so far has settled and been
  // looked at: far longer than one stability poll.
  const std::size_t third = whole.size() / 3;
  for (int part = 0; part < 3; ++part) {
    const auto begin = whole.begin() + static_cast<std::ptrdiff_t>(part * third);
    // The last part runs to the end and so takes the remainder of the division: 1000 bytes would
    // be written as 333, 333 and 334.
    const auto end = part == 2 ? whole.end() : begin + static_cast<std::ptrdiff_t>(third);
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(&*begin), static_cast<std::streamsize>(end - begin));
    if (part < 2) {
      // The first part must bring one refusal and the second another. This shows that a refused
      // file is looked at again once it has grown.
      ASSERT_TRUE(eventually([&] { return logged(capture, refused) >= part + 1; })) << part;
    }
  }
  ASSERT_TRUE(eventually([&] { return saw("reattached", "IMG_0001.jpg"); }));
  stop_and_wait();
  // The refusals on the way raised no events of their own.
  EXPECT_EQ(fx_.inbox_events().size(), 2U);  // one "processing", one "reattached"
  // The edit is stored byte for byte, not encoded again.
  EXPECT_EQ(test_support::read_file(fx_.edited() / "p1.jpg"), test_support::read_file(path));
  EXPECT_EQ(fx_.column("status", "p1"), "edited");
}

TEST_F(InboxWatcher, RescansReadARefusedFileAtMostOnce) {
  fx_.add({{"p1", "IMG_0001"}, {"p2", "IMG_0002"}});
  const inbox_loop::WatchShared shared{std::make_shared<InboxWatchCtx>(fx_.ctx(k_fast)),
                                       std::make_shared<std::atomic<bool>>(false),
                                       std::make_shared<inbox_loop::InFlightKeys>()};
  const auto folder = shared.ctx->inbox_root / "eng-1";
  write_bytes(folder / "IMG_0001.jpg", {});
  // One byte over the limit of 1073741824, so the size alone is enough to refuse it.
  fs::resize_file(folder / "IMG_0001.jpg", inbox_file::k_max_inbox_bytes + 1);  // sparse: no disk used
  write_bytes(folder / "IMG_0002.jpg", {'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'e', 'g'});

  lf_test::LogCapture capture;
  for (int rescan = 0; rescan < 3; ++rescan) {
    inbox_loop::rescan_inbox(shared, "idle");
    // Waits until the jobs of one rescan are over. Otherwise their keys could still be held, and
    // the next rescan would skip the files for that reason alone.
    ASSERT_TRUE(eventually([&] {
      const auto lock = base::lock_recover(shared.keys->mutex);
      return shared.keys->keys.empty();
    }));
  }
  capture.stop();
  // Both photos are still waiting for the editor, so each rescan finds their files again. What
  // prevents another read is the memory of refused files kept in the shared state.
  EXPECT_EQ(shared.files->reads(), 1U);  // the small one once, the oversized one never
  EXPECT_EQ(count_containing(capture.file_lines(), "inbox file " + (folder / "IMG_0001.jpg").string() +
                                                       " not taken as an edit: it is larger than 1073741824 bytes"),
            1);
  EXPECT_EQ(count_containing(capture.file_lines(), "inbox file " + (folder / "IMG_0002.jpg").string() +
                                                       " not taken as an edit: it is not a whole image: "),
            1);
  EXPECT_TRUE(fx_.inbox_events().empty());
  EXPECT_EQ(fx_.column("status", "p1"), "exported_for_editor");
}

TEST(InboxFiles, SupportedImagesByExtension) {
  for (const auto* name : {"a.jpg", "a.JPEG", "a.PNG", "a.webp", "x/y.Jpg"}) EXPECT_TRUE(is_supported_jpeg(name)) << name;
  // The last extension decides: "a.jpg.tmp" and ".jpg.xmp" are refused although they contain
  // ".jpg".
  for (const auto* name : {"a.tif", "a", "a.", ".jpg.xmp", "a.jpg.tmp", "a.xmp"})
    EXPECT_FALSE(is_supported_jpeg(name)) << name;
  // A byte that is not valid UTF-8 in the extension gives a plain no.
  EXPECT_FALSE(is_supported_jpeg(std::string("a.jp\xff")));
}

TEST(InboxFiles, StabilityNeedsTwoEqualNonZeroSizes) {
  test_support::TempDir dir;
  const InboxTimings timings{std::chrono::milliseconds(20), 3, std::chrono::milliseconds(5), 6};
  std::atomic<bool> stop{false};
  write_bytes(dir.path() / "done.jpg", {1, 2, 3});
  const auto settled = wait_for_stable(dir.path() / "done.jpg", stop, timings);
  ASSERT_TRUE(settled);
  // The value tells whether the wait was aborted: false means that the file has settled.
  EXPECT_FALSE(settled.value());
  // A missing file is treated like one that keeps changing: the wait runs out and gives an error.
  const auto missing = wait_for_stable(dir.path() / "missing.jpg", stop, timings);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "File I/O error: JPEG never stabilised: " + (dir.path() / "missing.jpg").string());
  // With the flag set, the same missing file gives true instead of the error, so a caller can tell
  // a stop from a failure.
  stop = true;
  const auto aborted = wait_for_stable(dir.path() / "missing.jpg", stop, timings);
  ASSERT_TRUE(aborted);
  EXPECT_TRUE(aborted.value());
}

}  // namespace
}  // namespace imaging::edit_bridge
