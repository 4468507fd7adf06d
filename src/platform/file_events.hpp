#pragma once
// File-system event notifications: a watcher reports what happens to the
// files under the folders it watches, from a thread of its own, until it is
// destroyed.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"

namespace platform {

/// What happened. `Rescan`: the source lost events (its queue overflowed);
/// whatever it watches must be looked at again. Read events are never
/// reported: the watcher's own readers would re-trigger it.
enum class FileEventKind : std::uint8_t { Any, Access, Create, Modify, Remove, Rescan, Other };

/// The kind's debug word ("Create", "Modify", ...).
std::string_view file_event_kind_name(FileEventKind kind);

struct FileEvent {
  FileEventKind kind = FileEventKind::Other;
  std::vector<std::filesystem::path> paths;  // absolute
};

/// One delivery: an event, or the source's error text.
using FileEventItem = std::variant<FileEvent, std::string>;
/// Called on the source's own thread, one item at a time; must not block.
using FileEventHandler = std::function<void(FileEventItem)>;

/// A running subscription. Destroying it ends delivery: when the destructor
/// returns the handler is no longer called and has been destroyed.
class FileWatcher {
 public:
  virtual ~FileWatcher() = default;
  /// Watches `root` and every folder below it, also folders made later: a
  /// new folder is watched first and then reported with everything already
  /// in it, so nothing written in between is missed.
  virtual base::Result<void, std::string> watch_recursive(const std::filesystem::path& root) = 0;
};

/// The service that makes watchers.
class FileEvents {
 public:
  virtual ~FileEvents() = default;
  /// A watcher delivering to `handler`, or the system's error text.
  virtual base::Result<std::unique_ptr<FileWatcher>, std::string> create_watcher(FileEventHandler handler) = 0;
};

}  // namespace platform
