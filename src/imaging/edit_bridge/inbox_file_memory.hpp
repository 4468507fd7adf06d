#pragma once
// What one inbox watcher's jobs remember about the inbox files they looked
// at. A file that was refused is not read again until it changes: a large
// file that can never be taken would otherwise be read in full at every
// rescan, and a broken one warned about every few seconds.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "imaging/edit_bridge/inbox_file.hpp"

namespace imaging::edit_bridge {

class InboxFileMemory {
 public:
  /// Far above the files of the photos an engagement has waiting for the
  /// editor, and small next to what the watcher holds anyway.
  static constexpr std::size_t k_default_capacity = 4096;

  explicit InboxFileMemory(std::size_t capacity = k_default_capacity) : capacity_(capacity) {}

  /// True when the file at `path` was refused in exactly this state.
  bool refused_unchanged(const std::filesystem::path& path, const inbox_file::FileStamp& stamp) const;

  /// Remembers that the file at `path` was refused in the state `stamp`;
  /// beyond the capacity the oldest refusal is forgotten.
  void remember_refusal(const std::filesystem::path& path, const inbox_file::FileStamp& stamp);

  /// Forgets any refusal of the file at `path`.
  void forget(const std::filesystem::path& path);

  /// Counts one inbox file read in full.
  void count_read() { reads_.fetch_add(1); }
  /// How many inbox files were read in full so far.
  std::uint64_t reads() const { return reads_.load(); }

 private:
  struct Refused {
    inbox_file::FileStamp stamp;
    std::uint64_t order = 0;  // when it was remembered
  };
  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::map<std::string, Refused, std::less<>> refused_;
  std::uint64_t next_order_ = 0;
  std::atomic<std::uint64_t> reads_{0};
};

}  // namespace imaging::edit_bridge
