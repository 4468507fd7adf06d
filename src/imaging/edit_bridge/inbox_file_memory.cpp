/*
 * Keeps the last refusal of each path in a bounded map, under one mutex. A lookup compares the
 * whole stamp, so a new size, inode or write time ends the match.
 */
#include "imaging/edit_bridge/inbox_file_memory.hpp"

#include <algorithm>

namespace imaging::edit_bridge {

bool InboxFileMemory::refused_unchanged(const std::filesystem::path& path, const inbox_file::FileStamp& stamp) const {
  const std::lock_guard lock(mutex_);
  const auto found = refused_.find(path.native());
  return found != refused_.end() && found->second.stamp == stamp;
}

void InboxFileMemory::remember_refusal(const std::filesystem::path& path, const inbox_file::FileStamp& stamp) {
  const std::lock_guard lock(mutex_);
  refused_[path.native()] = Refused{stamp, next_order_++};
  if (refused_.size() <= capacity_) return;
  // The entry just written has the highest order, so an older one goes unless the capacity is 0. A
  // call adds at most one entry, hence one erase is enough.
  const auto oldest = std::min_element(refused_.begin(), refused_.end(), [](const auto& a, const auto& b) {
    return a.second.order < b.second.order;
  });
  refused_.erase(oldest);
}

void InboxFileMemory::forget(const std::filesystem::path& path) {
  const std::lock_guard lock(mutex_);
  refused_.erase(path.native());
}

}  // namespace imaging::edit_bridge
