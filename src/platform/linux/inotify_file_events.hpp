#pragma once
// File-system events through inotify. inotify watches one folder at a time,
// so a recursive watch adds a watch per folder and, when a folder appears,
// watches it and then reports what it already holds. Only writes are
// subscribed (create, move in, modify, close after writing, delete, move
// out): never open or read, which the watcher's own readers would trigger.
// A queue overflow is reported as a `Rescan` event.
#include "platform/file_events.hpp"

namespace platform::linux {

class InotifyFileEvents final : public FileEvents {
 public:
  base::Result<std::unique_ptr<FileWatcher>, std::string> create_watcher(FileEventHandler handler) override;
};

}  // namespace platform::linux
