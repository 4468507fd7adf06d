/*
 * Every operation holds the one mutex for its whole body and get copies the value out, so callers
 * never hold a reference into the map.
 */
#include "platform/memory_keychain.hpp"

namespace platform {

base::Result<std::optional<std::string>, std::string> MemoryKeychain::get(std::string_view key) const {
  const std::lock_guard lock(mutex_);
  const auto found = items_.find(key);
  // A missing key is a success that holds no value, not an error.
  if (found == items_.end()) return std::optional<std::string>();
  return std::optional<std::string>(found->second);
}

base::Result<void, std::string> MemoryKeychain::set(std::string_view key, std::string_view value) {
  const std::lock_guard lock(mutex_);
  items_.insert_or_assign(std::string(key), std::string(value));
  return {};
}

base::Result<void, std::string> MemoryKeychain::remove(std::string_view key) {
  const std::lock_guard lock(mutex_);
  if (const auto found = items_.find(key); found != items_.end()) items_.erase(found);
  return {};
}

}  // namespace platform
