#include "imaging/edit_bridge/inbox_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <variant>

#include "imaging/edit_bridge/fs_kind.hpp"

namespace imaging::edit_bridge::inbox_file {
namespace {

namespace fs = std::filesystem;
using errors::ImagingError;
using Opened = std::variant<OpenFile, Refusal>;

ImagingError os_failure(int err) { return ImagingError(io_error(std::error_code(err, std::generic_category()))); }

FileStamp stamp_of(const struct stat& info) {
  return FileStamp{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                   static_cast<std::uint64_t>(info.st_size), static_cast<std::int64_t>(info.st_mtim.tv_sec),
                   static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

// The names below `root` that lead to `path`, or none when `path` is not
// under it or climbs back out.
std::optional<std::vector<std::string>> names_below(const fs::path& root, const fs::path& path) {
  auto at = path.begin();
  for (const auto& part : root) {
    if (part.empty()) continue;  // a trailing separator
    if (at == path.end() || *at != part) return std::nullopt;
    ++at;
  }
  std::vector<std::string> names;
  for (; at != path.end(); ++at) {
    if (at->empty() || *at == ".") continue;
    if (*at == "..") return std::nullopt;
    names.push_back(at->native());
  }
  if (names.empty()) return std::nullopt;
  return names;
}

// What the entry `name` of the folder `dir` is, when it is not what may be
// read: a link, or anything but a regular file (or a folder on the way).
std::optional<Refusal> refusal_for(int dir, const std::string& name, bool last) {
  struct stat info {};
  if (::fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (S_ISLNK(info.st_mode))
    return Refusal{last ? "it is a symbolic link" : "the folder " + name + " on its way is a symbolic link",
                   stamp_of(info)};
  if (last && !S_ISREG(info.st_mode)) return Refusal{"it is not a regular file", stamp_of(info)};
  return std::nullopt;
}

// One entry below `dir` opened with `flags`, or why it may not be opened.
// Looking first keeps a pipe or a device from being opened at all; a failed
// open is looked at again, as the entry may change in between.
base::Result<std::variant<base::UniqueFd, Refusal>, ImagingError> open_entry(int dir, const std::string& name,
                                                                             int flags, bool last) {
  if (auto refused = refusal_for(dir, name, last)) return std::move(*refused);
  base::UniqueFd fd(::openat(dir, name.c_str(), flags));
  if (fd) return fd;
  const int err = errno;
  if (auto refused = refusal_for(dir, name, last)) return std::move(*refused);
  return base::fail(os_failure(err));
}

}  // namespace

base::Result<Opened, ImagingError> open_inbox_file(const fs::path& root, const fs::path& path) {
  const auto names = names_below(root, path);
  if (!names) return Opened{Refusal{"it is not inside the inbox", std::nullopt}};
  base::UniqueFd dir(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return base::fail(os_failure(errno));
  for (std::size_t i = 0; i + 1 < names->size(); ++i) {
    auto next = open_entry(dir.get(), (*names)[i], O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, false);
    if (!next) return base::fail(std::move(next).error());
    if (auto* refused = std::get_if<Refusal>(&next.value())) return Opened{std::move(*refused)};
    dir = std::get<base::UniqueFd>(std::move(next).value());
  }
  // The open descriptor is checked again below, as the entry may change
  // between the look and the open.
  auto opened = open_entry(dir.get(), names->back(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, true);
  if (!opened) return base::fail(std::move(opened).error());
  if (auto* refused = std::get_if<Refusal>(&opened.value())) return Opened{std::move(*refused)};
  auto fd = std::get<base::UniqueFd>(std::move(opened).value());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return base::fail(os_failure(errno));
  const auto stamp = stamp_of(info);
  if (!S_ISREG(info.st_mode)) return Opened{Refusal{"it is not a regular file", stamp}};
  if (stamp.size > k_max_inbox_bytes)
    return Opened{Refusal{"it is larger than " + std::to_string(k_max_inbox_bytes) + " bytes", stamp}};
  return Opened{OpenFile{std::move(fd), stamp}};
}

base::Result<std::optional<std::vector<std::uint8_t>>, ImagingError> read_all(const OpenFile& file,
                                                                              std::uint64_t max_bytes) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(std::min(file.stamp.size, max_bytes)));
  std::uint8_t chunk[256 * 1024];
  for (;;) {
    const ssize_t n = ::read(file.fd.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::fail(os_failure(errno));
    if (n == 0) return std::optional(std::move(bytes));
    if (static_cast<std::uint64_t>(n) > max_bytes - bytes.size()) return std::optional<std::vector<std::uint8_t>>();
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

}  // namespace imaging::edit_bridge::inbox_file
