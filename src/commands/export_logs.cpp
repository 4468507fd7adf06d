#include "commands/export_logs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "base/io_error.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "command_kit/app_folders.hpp"
#include "command_kit/run_blocking.hpp"
#include "platform/user_folders.hpp"

namespace commands::export_logs {
namespace {

using errors::ImagingError;
namespace fs = std::filesystem;

// DOS date of 1980-01-01 (year 0 from 1980, month 1, day 1) and 00:00:00.
constexpr zip_uint16_t k_dos_date_1980 = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t k_dos_time_midnight = 0;

ImagingError io_error(int err) { return ImagingError(base::IoError::from_errno(err)); }

ImagingError zip_error(zip_t* archive) { return ImagingError(ImagingError::ZipCreation{zip_strerror(archive)}); }

// The whole file in a buffer that libzip frees when it is done with it.
base::Result<zip_source_t*, ImagingError> read_into_source(zip_t* archive, int dir_fd, const char* name) {
  const base::UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return base::fail(io_error(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return base::fail(io_error(errno));
  std::size_t capacity = static_cast<std::size_t>(info.st_size) + 1;  // +1: a file still growing shows as more
  std::size_t size = 0;
  char* data = static_cast<char*>(std::malloc(capacity));
  if (data == nullptr) return base::fail(io_error(ENOMEM));
  for (;;) {
    if (size == capacity) {
      char* grown = static_cast<char*>(std::realloc(data, capacity * 2));
      if (grown == nullptr) {
        std::free(data);
        return base::fail(io_error(ENOMEM));
      }
      data = grown;
      capacity *= 2;
    }
    const ssize_t n = ::read(fd.get(), data + size, capacity - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      std::free(data);
      return base::fail(io_error(err));
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  zip_source_t* source = zip_source_buffer(archive, data, size, /*freep=*/1);
  if (source == nullptr) {
    std::free(data);
    return base::fail(zip_error(archive));
  }
  return source;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

struct ZipDiscarder {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

base::Result<std::string, ImagingError> export_logs_to(const std::optional<fs::path>& log_dir,
                                                       const std::optional<fs::path>& desktop_dir) {
  if (!log_dir) return base::fail(ImagingError(ImagingError::PathUnresolved{"log dir"}));
  struct stat info {};
  if (::stat(log_dir->c_str(), &info) != 0) return base::fail(ImagingError(ImagingError::DirectoryNotFound{base::display_path(*log_dir)}));
  if (!desktop_dir) return base::fail(ImagingError(ImagingError::PathUnresolved{"desktop dir"}));

  const fs::path archive_path = *desktop_dir / std::string(k_archive_name);
  // libzip writes a temporary file and renames it at the end; opening the
  // name first reports a folder we may not write to as the system says it.
  {
    const base::UniqueFd probe(::open(archive_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (!probe) return base::fail(io_error(errno));
  }
  int zip_status = 0;
  std::unique_ptr<zip_t, ZipDiscarder> archive(zip_open(archive_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &zip_status));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, zip_status);
    ImagingError failure(ImagingError::ZipCreation{zip_error_strerror(&error)});
    zip_error_fini(&error);
    return base::fail(std::move(failure));
  }

  std::size_t entries = 0;
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(log_dir->c_str()));
  if (!dir) return base::fail(io_error(errno));
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) return base::fail(io_error(errno));
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat entry_info {};
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &entry_info, AT_SYMLINK_NOFOLLOW) != 0)
      return base::fail(io_error(errno));
    if (!S_ISREG(entry_info.st_mode)) continue;

    auto source = read_into_source(archive.get(), ::dirfd(dir.get()), entry->d_name);
    if (!source) return base::fail(std::move(source).error());
    const std::string name = base::utf8_lossy(entry->d_name);
    const zip_int64_t index = zip_file_add(archive.get(), name.c_str(), source.value(), ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      zip_source_free(source.value());
      return base::fail(zip_error(archive.get()));
    }
    if (zip_file_set_dostime(archive.get(), static_cast<zip_uint64_t>(index), k_dos_time_midnight, k_dos_date_1980, 0) !=
        0)
      return base::fail(zip_error(archive.get()));
    ++entries;
  }

  if (entries == 0) {
    // libzip removes an archive left without entries; an empty export is
    // still an archive: the end record alone.
    archive.reset();
    constexpr char k_empty_zip[22] = {'P', 'K', 5, 6};
    base::ReplaceOptions options;
    options.durability = base::Durability::Unflushed;
    if (auto written = base::replace_file(archive_path, std::string_view(k_empty_zip, sizeof k_empty_zip), options);
        !written)
      return base::fail(ImagingError(written.error()));
    return base::display_path(archive_path);
  }
  if (zip_close(archive.get()) != 0) return base::fail(zip_error(archive.get()));
  (void)archive.release();  // closed: nothing left to discard
  return base::display_path(archive_path);
}

base::Result<std::string, ImagingError> export_logs_inner(const lib::AppHandle& app) {
  const auto desktop = app.try_state<platform::UserFolders>();
  return export_logs_to(command_kit::app_folders(app).log_dir(),
                        desktop ? desktop->desktop_dir() : std::optional<fs::path>());
}

runtime::Task<lib::CommandResult> export_logs(lib::AppHandle app) {
  co_return co_await command_kit::run_blocking(app, command_kit::no_folder(), [&] { return export_logs_inner(app); });
}

}  // namespace commands::export_logs
