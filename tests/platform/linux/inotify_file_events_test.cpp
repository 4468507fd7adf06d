/*
 * Drives a real inotify watcher over temporary folders and compares what reaches its callback with
 * what the test did on disk. Recorder stands between the two: the callback appends text lines
 * under a mutex, and the test blocks on a condition variable until the line it expects is there.
 * Expected events are therefore waited for, while silence is checked after a later event or a
 * short pause.
 */
#include "platform/linux/inotify_file_events.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace platform::linux {
namespace {

namespace fs = std::filesystem;

// Keeps what a watcher delivers as "Kind path" lines.
class Recorder {
 public:
  // The returned handler keeps a pointer to this Recorder, so the Recorder must outlive the
  // watcher. The tests declare it first, which makes it the last to be destroyed.
  FileEventHandler handler() {
    return [this](FileEventItem item) {
      std::lock_guard lock(mutex_);
      if (const auto* event = std::get_if<FileEvent>(&item))
        for (const auto& path : event->paths)
          lines_.push_back(std::string(file_event_kind_name(event->kind)) + " " + path.string());
      changed_.notify_all();
    };
  }
  // Waits up to 5 s for `line`.
  bool wait_for(const std::string& line) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return has(line); });
  }
  // Takes no lock: wait_for calls it as the predicate with mutex_ already held, and locking again
  // would deadlock.
  bool has(const std::string& line) const {
    for (const auto& seen : lines_)
      if (seen == line) return true;
    return false;
  }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
};

TEST(InotifyFileEvents, ReportsWritesBelowTheRootAndNeverReads) {
  test_support::TempDir dir;
  const auto root = dir.path() / "inbox";
  fs::create_directories(root / "eng-1");
  // Written before the watch starts, so its own creation cannot show up among the lines.
  std::ofstream(root / "eng-1" / "old.jpg") << "x";

  Recorder recorder;
  InotifyFileEvents events;
  auto watcher = events.create_watcher(recorder.handler());
  ASSERT_TRUE(watcher);
  ASSERT_TRUE(watcher.value()->watch_recursive(root));

  std::ofstream(root / "eng-1" / "a.jpg") << "bytes";
  EXPECT_TRUE(recorder.wait_for("Create " + (root / "eng-1" / "a.jpg").string()));
  EXPECT_TRUE(recorder.wait_for("Modify " + (root / "eng-1" / "a.jpg").string()));

  // A folder made after the watch started: watched, and what it holds by
  // the time it is watched is reported too.
  const auto staged = dir.path() / "staged";
  fs::create_directories(staged / "deep");
  std::ofstream(staged / "deep" / "b.png") << "png";
  // One rename brings in the whole tree, so no create event is raised for b.png itself; the
  // watcher has to find it by looking inside.
  fs::rename(staged, root / "eng-2");
  EXPECT_TRUE(recorder.wait_for("Create " + (root / "eng-2" / "deep" / "b.png").string()));
  std::ofstream(root / "eng-2" / "deep" / "c.webp") << "later";
  EXPECT_TRUE(recorder.wait_for("Create " + (root / "eng-2" / "deep" / "c.webp").string()));

  fs::rename(root / "eng-1" / "a.jpg", root / "eng-1" / "moved.jpg");
  EXPECT_TRUE(recorder.wait_for("Create " + (root / "eng-1" / "moved.jpg").string()));
  EXPECT_TRUE(recorder.wait_for("Remove " + (root / "eng-1" / "a.jpg").string()));

  // Reading is silent: nothing about old.jpg ever arrives.
  { std::ifstream(root / "eng-1" / "old.jpg").get(); }
  // The marker acts as a fence: inotify queues events in order, so an event for old.jpg would come
  // before this one.
  std::ofstream(root / "eng-1" / "marker") << "m";
  EXPECT_TRUE(recorder.wait_for("Modify " + (root / "eng-1" / "marker").string()));
  for (const auto& line : recorder.lines()) EXPECT_EQ(line.find("old.jpg"), std::string::npos) << line;
}

TEST(InotifyFileEvents, DestroyingTheWatcherEndsDelivery) {
  test_support::TempDir dir;
  Recorder recorder;
  InotifyFileEvents events;
  auto watcher = events.create_watcher(recorder.handler());
  ASSERT_TRUE(watcher);
  ASSERT_TRUE(watcher.value()->watch_recursive(dir.path()));
  EXPECT_FALSE(watcher.value()->watch_recursive(dir.path() / "missing"));
  // Overwriting the result destroys the watcher it held, before the file is written.
  watcher = base::fail(std::string("gone"));
  std::ofstream(dir.path() / "after.jpg") << "x";
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(recorder.lines().empty());
}

}  // namespace
}  // namespace platform::linux
