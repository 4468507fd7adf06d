#pragma once
// Opening and reading an inbox file without trusting its name: the editor's
// folder is writable by whatever writes there, so a link to a file outside
// it, a pipe or a device must never be read as an edit, and a file's size
// is known from its open descriptor before a byte of it is read.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "base/unique_fd.hpp"
#include "errors/imaging_error.hpp"

namespace imaging::edit_bridge::inbox_file {

/// Inbox files larger than this are refused before any byte is read.
inline constexpr std::uint64_t k_max_inbox_bytes = std::uint64_t{1} << 30;

/// One state of one file: which file it is, its size and its last write.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;

  bool operator==(const FileStamp&) const = default;
};

struct OpenFile {
  base::UniqueFd fd;
  FileStamp stamp;  // of the open descriptor
};

/// Why a file is not read, with its stamp when it has one.
struct Refusal {
  std::string reason;
  std::optional<FileStamp> stamp;
};

/// Opens the file at `path`, which lies under the folder `root`, for
/// reading. Refused, without a byte read: a path that is not under `root`
/// or climbs out of it, a symbolic link anywhere below `root` (the file or
/// a folder on the way), anything but a regular file (checked on the open
/// descriptor) and a file larger than `k_max_inbox_bytes`. Other failures,
/// such as a file that has gone, are file I/O errors.
base::Result<std::variant<OpenFile, Refusal>, errors::ImagingError> open_inbox_file(const std::filesystem::path& root,
                                                                                    const std::filesystem::path& path);

/// Every byte left in the open file, read to its end; none when it holds
/// more than `max_bytes` (it may have grown since it was opened).
base::Result<std::optional<std::vector<std::uint8_t>>, errors::ImagingError> read_all(const OpenFile& file,
                                                                                      std::uint64_t max_bytes);

}  // namespace imaging::edit_bridge::inbox_file
