#include "imaging/media/source_walk.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/utf8.hpp"
#include "imaging/media/io_error_kind.hpp"
#include "logging/log.hpp"

namespace imaging::media::scanner {
namespace {

constexpr std::string_view k_log_target = "lumenfold_photographer_lib::imaging::media::scanner";

void warn_unreadable(int err) {
  LF_WARN(k_log_target, "Skipping unreadable source entry: " + describe_io_kind(err));
}

// Names what is left out, so that a file the walk cannot reach is never
// dropped without a trace.
void warn_unreadable(int err, const std::filesystem::path& path) {
  LF_WARN(k_log_target, "Skipping unreadable source entry: " + describe_io_kind(err) + ": " + base::display_path(path));
}

unsigned char type_from_mode(mode_t mode) {
  if (S_ISREG(mode)) return DT_REG;
  if (S_ISDIR(mode)) return DT_DIR;
  if (S_ISLNK(mode)) return DT_LNK;
  return DT_UNKNOWN;
}

// Opens a folder for listing without following a link in its last component,
// so a link that replaced the folder since it was listed is not entered. With
// a parent folder open, `dir` is opened by its name in it: the walk then
// reaches folders whose whole path is longer than the system allows.
DIR* open_folder(const std::filesystem::path& dir, bool follow_link, int& err, int parent_fd = -1) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  const int fd = parent_fd >= 0 ? ::openat(parent_fd, dir.filename().c_str(), flags) : ::open(dir.c_str(), flags);
  if (fd < 0) {
    err = errno;
    return nullptr;
  }
  DIR* handle = ::fdopendir(fd);
  if (handle == nullptr) {
    err = errno;
    ::close(fd);
  }
  return handle;
}

}  // namespace

SourceWalk::SourceWalk(std::filesystem::path root) {
  // The root itself is taken as named, links included: the caller chose it.
  struct stat info {};
  if (::stat(root.c_str(), &info) != 0) {
    warn_unreadable(errno);
    return;
  }
  if (S_ISREG(info.st_mode)) {
    pending_root_file_ = std::move(root);
    return;
  }
  if (!S_ISDIR(info.st_mode)) return;
  int err = 0;
  DIR* handle = open_folder(root, true, err);
  if (handle == nullptr) {
    warn_unreadable(err);
    return;
  }
  stack_.push_back(Frame{std::move(root), handle, {}, 0});
  open_ = peak_open_ = 1;
}

SourceWalk::~SourceWalk() {
  while (!stack_.empty()) pop_frame();
}

void SourceWalk::pop_frame() {
  if (stack_.back().handle != nullptr) {
    ::closedir(stack_.back().handle);
    --open_;
  }
  stack_.pop_back();
}

std::optional<SourceWalk::Entry> SourceWalk::next_entry(Frame& frame) {
  if (frame.handle == nullptr) {
    if (frame.next_buffered >= frame.buffered.size()) return std::nullopt;
    return std::move(frame.buffered[frame.next_buffered++]);
  }
  errno = 0;
  const dirent* entry = ::readdir(frame.handle);
  if (entry == nullptr) {
    if (errno != 0) warn_unreadable(errno);
    return std::nullopt;
  }
  return Entry{entry->d_name, entry->d_type};
}

void SourceWalk::buffer_oldest_open_frame() {
  for (auto& frame : stack_) {
    if (frame.handle == nullptr) continue;
    while (auto entry = next_entry(frame)) frame.buffered.push_back(std::move(*entry));
    ::closedir(frame.handle);
    frame.handle = nullptr;
    --open_;
    return;
  }
}

void SourceWalk::enter(std::filesystem::path dir) {
  if (open_ >= k_max_open_folders) buffer_oldest_open_frame();
  int err = 0;
  DIR* parent = stack_.empty() ? nullptr : stack_.back().handle;
  DIR* handle = open_folder(dir, false, err, parent != nullptr ? ::dirfd(parent) : -1);
  if (handle == nullptr) {
    warn_unreadable(err, dir);
    return;
  }
  stack_.push_back(Frame{std::move(dir), handle, {}, 0});
  ++open_;
  if (open_ > peak_open_) peak_open_ = open_;
}

std::optional<std::filesystem::path> SourceWalk::next() {
  if (pending_root_file_) {
    auto file = std::move(*pending_root_file_);
    pending_root_file_.reset();
    return file;
  }
  while (!stack_.empty()) {
    auto entry = next_entry(stack_.back());
    if (!entry) {
      pop_frame();
      continue;
    }
    // Also drops "." and "..".
    if (entry->name.empty() || entry->name[0] == '.') continue;
    auto path = stack_.back().dir / entry->name;
    unsigned char type = entry->type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      DIR* parent = stack_.back().handle;
      const int rc = parent != nullptr ? ::fstatat(::dirfd(parent), entry->name.c_str(), &info, AT_SYMLINK_NOFOLLOW)
                                       : ::lstat(path.c_str(), &info);
      if (rc != 0) {
        warn_unreadable(errno, path);
        continue;
      }
      type = type_from_mode(info.st_mode);
    }
    if (type == DT_DIR) {
      enter(std::move(path));
      continue;
    }
    if (type == DT_REG) return path;
  }
  return std::nullopt;
}

}  // namespace imaging::media::scanner
