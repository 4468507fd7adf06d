#pragma once
// A walk over the regular files below a folder that never follows symbolic
// links, never enters hidden folders and keeps at most ten folders open.
#include <dirent.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace imaging::media::scanner {

/// Iterates the regular files below `root` depth first, each folder in the
/// order the operating system lists it. Entries whose name begins with '.'
/// (other than the root) are dropped, hidden folders are not entered,
/// unreadable entries are logged and dropped, links and special files are
/// never yielded. Not copyable; one thread at a time.
class SourceWalk {
 public:
  /// Folders open at once; deeper folders make the oldest one read the rest
  /// of its listing into memory and close.
  static constexpr std::size_t k_max_open_folders = 10;

  explicit SourceWalk(std::filesystem::path root);
  ~SourceWalk();
  SourceWalk(const SourceWalk&) = delete;
  SourceWalk& operator=(const SourceWalk&) = delete;

  /// The next regular file, or none when the walk is over.
  std::optional<std::filesystem::path> next();

  /// The largest number of folders that were open at once so far.
  std::size_t peak_open_folders() const { return peak_open_; }

 private:
  struct Entry {
    std::string name;
    unsigned char type;  // a DT_* value
  };
  struct Frame {
    std::filesystem::path dir;
    DIR* handle = nullptr;
    std::vector<Entry> buffered;  // the rest of the listing once the handle is closed
    std::size_t next_buffered = 0;
  };

  std::optional<Entry> next_entry(Frame& frame);
  void enter(std::filesystem::path dir);
  void buffer_oldest_open_frame();
  void pop_frame();

  std::optional<std::filesystem::path> pending_root_file_;
  std::vector<Frame> stack_;
  std::size_t open_ = 0;
  std::size_t peak_open_ = 0;
};

/// A walk over the regular files below `root` (see `SourceWalk`).
inline SourceWalk walk_source_files(std::filesystem::path root) { return SourceWalk(std::move(root)); }

}  // namespace imaging::media::scanner
