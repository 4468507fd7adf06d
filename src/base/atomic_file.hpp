#pragma once
// Replacing a file so that a reader sees the old bytes or the new ones, never
// a mix: the new bytes go to a uniquely named sibling in the same folder,
// which is then renamed over the target.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "base/io_error.hpp"
#include "base/result.hpp"
#include "base/unique_fd.hpp"

namespace base {

/// What a finished replacement must survive.
enum class Durability : std::uint8_t {
  /// The file is flushed before the rename and its folder after it, so a
  /// power cut leaves the old file or the new one: settings, the run marker.
  Flushed,
  /// Renamed without a flush: a crash may lose the new file, but no reader
  /// ever sees half of it. For files that are made again when missing.
  Unflushed,
};

struct ReplaceOptions {
  Durability durability = Durability::Flushed;
  /// Creates the target's missing parent folders first.
  bool create_folders = false;
  /// The permissions of the new file, before the process umask. Files that
  /// hold secrets ask for 0600; a stray file under the temporary name is
  /// removed first, so it cannot lend its own permissions to the new one.
  unsigned mode = 0666;
  /// False: an existing target is kept and the commit fails with EEXIST
  /// (for a name nobody confirmed replacing).
  bool replace_existing = true;
};

/// "{folder}/{name}.{pid}-{n}.tmp" beside `target`: `name` is the target's
/// file name with ill-formed UTF-8 shown as U+FFFD ("cache" when the target
/// names no file, the sibling then going inside it), `n` a process-wide
/// counter from 0. Unique among the writers of this process and, through the
/// pid, of every other.
std::filesystem::path temp_sibling(const std::filesystem::path& target);

/// A replacement under way. The bytes written so far sit in a temporary
/// sibling, which is removed on destruction unless `commit` moved it over the
/// target.
class FileReplacement {
 public:
  /// Creates the temporary sibling (after the folders, when asked).
  static Result<FileReplacement, IoError> begin(const std::filesystem::path& target, ReplaceOptions options = {});

  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&& other) noexcept;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  /// Appends all of `bytes`, or fails with the first error.
  Result<void, IoError> write(std::span<const std::uint8_t> bytes);
  Result<void, IoError> write(std::string_view text);

  /// Flushes the file when the durability asks for it, closes it, renames it
  /// over the target and flushes the folder when asked. Any failure removes
  /// the temporary file; one after the rename leaves the new file in place.
  Result<void, IoError> commit();

  const std::filesystem::path& temp_path() const { return temp_; }

 private:
  FileReplacement(std::filesystem::path target, std::filesystem::path temp, UniqueFd fd, Durability durability,
                  bool replace_existing);
  void discard();

  std::filesystem::path target_;
  std::filesystem::path temp_;
  UniqueFd fd_;
  Durability durability_ = Durability::Flushed;
  bool replace_existing_ = true;
  bool pending_ = false;  // the temporary file exists and is ours to remove
};

/// Begins, writes and commits in one step: afterwards `target` holds exactly
/// `bytes`, or is as it was and no temporary file is left.
Result<void, IoError> replace_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                   ReplaceOptions options = {});
Result<void, IoError> replace_file(const std::filesystem::path& target, std::string_view text,
                                   ReplaceOptions options = {});

}  // namespace base
