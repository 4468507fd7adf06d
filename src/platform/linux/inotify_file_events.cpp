/*
 * Turns inotify records into file events, on a thread that each watcher owns. create_watcher opens
 * a non-blocking inotify queue and an eventfd, and the watcher's thread polls both. A record names
 * only a watch number, so folders_ maps that number back to a path; the caller's thread and the
 * watcher's thread both fill it, under mutex_. The handler is called on the watcher's thread with
 * the mutex released. Destruction signals the eventfd and joins the thread, so the handler must
 * not destroy its own watcher.
 */
#include "platform/linux/inotify_file_events.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "base/unique_fd.hpp"

namespace platform::linux {
namespace {

namespace fs = std::filesystem;

// IN_ONLYDIR makes adding a watch fail on anything but a folder, so a plain file as root is an
// error. IN_EXCL_UNLINK stops events for entries already unlinked but still open somewhere.
constexpr std::uint32_t k_mask = IN_CREATE | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM |
                                 IN_DELETE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
// Folders below a root are watched this deep at most; symbolic links are
// never followed, so only a hostile tree comes near it.
constexpr int k_max_depth = 32;

std::string system_text(int error) { return std::system_category().message(error) + " (os error " + std::to_string(error) + ")"; }

class InotifyWatcher final : public FileWatcher {
 public:
  InotifyWatcher(base::UniqueFd inotify, base::UniqueFd wake, FileEventHandler handler)
      : inotify_(std::move(inotify)), wake_(std::move(wake)), handler_(std::move(handler)) {
    thread_ = std::thread([this] { run(); });
  }

  ~InotifyWatcher() override {
    // The eventfd keeps its count until read, so the signal is not lost when the thread is busy in
    // the handler: its next poll returns at once.
    const std::uint64_t one = 1;
    while (::write(wake_.get(), &one, sizeof one) < 0 && errno == EINTR) {
    }
    if (thread_.joinable()) thread_.join();
  }

  // Only a failure on the root itself is returned; folders below that cannot be watched or listed
  // are passed over. The root is watched before it is listed, so a folder created meanwhile still
  // raises a record.
  base::Result<void, std::string> watch_recursive(const fs::path& root) override {
    const int wd = ::inotify_add_watch(inotify_.get(), root.c_str(), k_mask);
    if (wd < 0) return base::fail(system_text(errno));
    remember(wd, root);
    add_below(root, 1, false);
    return {};
  }

 private:
  void remember(int wd, const fs::path& folder) {
    std::lock_guard lock(mutex_);
    folders_[wd] = folder;
  }

  // Watches the folders below `folder`; with `report`, also delivers a
  // create event for each entry found, so that files written before the
  // watch existed are not missed.
  void add_below(const fs::path& folder, int depth, bool report) {
    std::error_code error;
    // The error_code forms keep a folder that vanishes or cannot be read from throwing; the loop
    // just ends there.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const auto& path = it->path();
      std::error_code kind_error;
      const bool is_folder = it->is_directory(kind_error) && !it->is_symlink(kind_error);
      // The root's children are seen at depth 1, so the deepest folders watched lie 31 levels
      // below the root. Their entries are still listed, at depth 32, but not watched.
      if (is_folder && depth < k_max_depth) {
        // Watch first, list afterwards: an entry made in between shows up in the listing, in a
        // record, or in both, so a handler may get two create events for one path.
        const int wd = ::inotify_add_watch(inotify_.get(), path.c_str(), k_mask);
        if (wd >= 0) remember(wd, path);
      }
      if (report) deliver(FileEvent{FileEventKind::Create, {path}});
      if (is_folder && depth < k_max_depth) add_below(path, depth + 1, report);
    }
  }

  void deliver(FileEventItem item) {
    if (handler_) handler_(std::move(item));
  }

  void run() {
    ::pthread_setname_np(::pthread_self(), "lf-file-events");
    // Aligned for the records the kernel writes; room for many at once.
    alignas(struct inotify_event) char buffer[64 * 1024];
    for (;;) {
      pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        deliver(std::string("poll failed: ") + system_text(errno));
        return;
      }
      // Checked before the queue is read, so shutdown wins over records still waiting.
      if (fds[1].revents != 0) return;
      const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        deliver(std::string("read failed: ") + system_text(errno));
        return;
      }
      handle_records(buffer, static_cast<std::size_t>(n));
    }
  }

  void handle_records(const char* buffer, std::size_t size) {
    std::size_t offset = 0;
    while (size - offset >= sizeof(struct inotify_event)) {
      struct inotify_event record {};
      std::memcpy(&record, buffer + offset, sizeof record);
      const std::size_t name_bytes = record.len;
      // This check also keeps offset at or below size, so the unsigned subtraction in the loop
      // condition cannot wrap.
      if (name_bytes > size - offset - sizeof record) return;  // a cut record: never read past the buffer
      const char* name = buffer + offset + sizeof record;
      offset += sizeof record + name_bytes;
      // The kernel pads names with NUL bytes and counts them in len. For "a.jpg" len is 16: offset
      // moves on by 32 with the 16-byte record head, while strnlen cuts the name to 5 characters.
      handle_record(record, std::string(name, ::strnlen(name, name_bytes)));
    }
  }

  void handle_record(const struct inotify_event& record, const std::string& name) {
    // An overflow record carries watch number -1, which is not in folders_, so it must be handled
    // before the lookup.
    if ((record.mask & IN_Q_OVERFLOW) != 0) {
      deliver(FileEvent{FileEventKind::Rescan, {}});
      return;
    }
    fs::path folder;
    {
      std::lock_guard lock(mutex_);
      const auto found = folders_.find(record.wd);
      if (found == folders_.end()) return;
      folder = found->second;
      // The kernel sends IN_IGNORED once a watch is gone, for instance after its folder was
      // deleted; dropping the entry keeps the map from growing.
      if ((record.mask & IN_IGNORED) != 0) {
        folders_.erase(found);
        return;
      }
    }
    // A record without a name concerns the watched folder itself, as IN_DELETE_SELF does. A
    // deleted subfolder can therefore be reported twice, by its parent's watch and by its own.
    const fs::path path = name.empty() ? folder : folder / name;
    if ((record.mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
      deliver(FileEvent{FileEventKind::Create, {path}});
      if ((record.mask & IN_ISDIR) != 0) {
        const int wd = ::inotify_add_watch(inotify_.get(), path.c_str(), k_mask);
        if (wd >= 0) {
          remember(wd, path);
          add_below(path, 1, true);
        }
      }
    } else if ((record.mask & (IN_MODIFY | IN_CLOSE_WRITE)) != 0) {
      deliver(FileEvent{FileEventKind::Modify, {path}});
    } else if ((record.mask & (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF)) != 0) {
      deliver(FileEvent{FileEventKind::Remove, {path}});
    }
  }

  base::UniqueFd inotify_;
  base::UniqueFd wake_;
  FileEventHandler handler_;
  std::mutex mutex_;
  std::unordered_map<int, fs::path> folders_;
  std::thread thread_;
};

}  // namespace

base::Result<std::unique_ptr<FileWatcher>, std::string> InotifyFileEvents::create_watcher(FileEventHandler handler) {
  base::UniqueFd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify) return base::fail(system_text(errno));
  base::UniqueFd wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!wake) return base::fail(system_text(errno));
  try {
    return std::unique_ptr<FileWatcher>(
        std::make_unique<InotifyWatcher>(std::move(inotify), std::move(wake), std::move(handler)));
  } catch (const std::system_error& failed) {  // the thread could not start
    return base::fail(std::string(failed.what()));
  }
}

}  // namespace platform::linux
