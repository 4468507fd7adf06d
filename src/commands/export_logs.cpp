/*
 * Packs the regular files of the log folder into one zip archive on the desktop and returns the
 * archive's path. Files are read one after another, deflated in parallel and then handed in
 * listing order to libzip, which is told that the data is already compressed. `LogEntry` carries a
 * file through these stages, and `DeflatedSource` takes over its compressed bytes. libzip reads
 * those bytes only when `zip_close` writes the archive, so the sources must live until then; an
 * earlier error discards the archive.
 */
#include "commands/export_logs.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>
#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "base/io_error.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "command_kit/app_folders.hpp"
#include "command_kit/run_blocking.hpp"
#include "platform/user_folders.hpp"
#include "runtime/data_parallel.hpp"

namespace commands::export_logs {
namespace {

using errors::ImagingError;
namespace fs = std::filesystem;

// DOS date of 1980-01-01 (year 0 from 1980, month 1, day 1) and 00:00:00.
constexpr zip_uint16_t k_dos_date_1980 = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t k_dos_time_midnight = 0;

ImagingError io_error(int err) { return ImagingError(base::IoError::from_errno(err)); }

ImagingError zip_error(zip_t* archive) { return ImagingError(ImagingError::ZipCreation{zip_strerror(archive)}); }

// One log file, read whole and then deflated.
struct LogEntry {
  std::string name;  // as text
  std::string bytes;
  std::string deflated;
  // `crc` and `size` describe the uncompressed bytes, as a zip entry records them.
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  // Set by `deflate_entry`, which returns nothing and runs on a worker; read once all workers are
  // done.
  std::optional<ImagingError> failure;
};

base::Result<std::string, ImagingError> read_whole(int dir_fd, const char* name) {
  // Opened relative to the folder's descriptor, so the name is looked up in the very folder that
  // was listed. O_NOFOLLOW refuses a name that has become a symbolic link since it was examined.
  const base::UniqueFd fd(::openat(dir_fd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return base::fail(io_error(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return base::fail(io_error(errno));
  std::string bytes;
  // The file being written may grow meanwhile: read until the end, whatever
  // the size said.
  bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
  std::size_t size = 0;
  for (;;) {
    // The one extra byte spares a file of steady size this growth: 100 bytes fill 100 of 101, and
    // the next read has room and returns 0. As there is always room, a 0 from `read` means end of
    // file, not a zero-length request.
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t n = ::read(fd.get(), bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::fail(io_error(errno));
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  bytes.resize(size);
  return bytes;
}

// Raw deflate at libzip's own default level (the best compression), done here
// so that the files of the folder compress side by side; libzip then stores
// the data as it is.
void deflate_entry(LogEntry& entry) {
  entry.size = entry.bytes.size();
  if (entry.size > std::numeric_limits<uInt>::max()) {  // one call of deflate takes at most this much
    entry.failure = ImagingError(ImagingError::ZipCreation{"log file too large"});
    return;
  }
  entry.crc = static_cast<std::uint32_t>(
      ::crc32_z(::crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef*>(entry.bytes.data()), entry.bytes.size()));
  z_stream stream{};
  // Negative window bits give raw deflate without zlib header or trailer, the form a zip entry
  // holds.
  if (::deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    entry.failure = ImagingError(ImagingError::ZipCreation{"cannot start deflate"});
    return;
  }
  // With room for the worst case, the single Z_FINISH call below can complete the stream; a status
  // other than Z_STREAM_END is a failure.
  entry.deflated.resize(::deflateBound(&stream, static_cast<uLong>(entry.bytes.size())));
  stream.next_in = reinterpret_cast<Bytef*>(entry.bytes.data());
  stream.avail_in = static_cast<uInt>(entry.bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(entry.deflated.data());
  stream.avail_out = static_cast<uInt>(entry.deflated.size());
  const int status = ::deflate(&stream, Z_FINISH);
  entry.deflated.resize(stream.total_out);
  ::deflateEnd(&stream);
  if (status != Z_STREAM_END) entry.failure = ImagingError(ImagingError::ZipCreation{"deflate failed"});
  // Frees the raw text at once; `clear` could keep the memory, and all the folder's logs are held
  // at the same time.
  std::string().swap(entry.bytes);
}

// Serves one entry's deflated bytes to libzip, which frees the state.
struct DeflatedSource {
  std::string data;
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::size_t position = 0;
  zip_error_t error{};
};

zip_int64_t serve_deflated(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<DeflatedSource*>(state);
  switch (command) {
    // Rewinds, so that a source opened again is served from its first byte.
    case ZIP_SOURCE_OPEN: source->position = 0; return 0;
    case ZIP_SOURCE_READ: {
      // With 10 bytes left and a length of 4096 this copies 10; the next call copies 0, which
      // tells libzip that the data has ended.
      const auto n = std::min<std::size_t>(length, source->data.size() - source->position);
      std::memcpy(data, source->data.data() + source->position, n);
      source->position += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->error);
      if (stat == nullptr) return -1;
      zip_stat_init(stat);
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
      stat->size = source->size;
      stat->comp_size = source->data.size();
      // Naming deflate as the present method, together with the CRC and both sizes, lets libzip
      // copy the bytes without compressing them again.
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->crc = source->crc;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&source->error);
      delete source;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

base::Result<zip_source_t*, ImagingError> deflated_source(zip_t* archive, LogEntry& entry) {
  // Moves the compressed bytes out of `entry`, so this works once per entry. When the source has
  // been made, it owns the state and ZIP_SOURCE_FREE deletes it.
  auto* state = new DeflatedSource{std::move(entry.deflated), entry.crc, entry.size, 0, {}};
  zip_error_init(&state->error);
  zip_source_t* source = zip_source_function(archive, serve_deflated, state);
  if (source == nullptr) {
    // No source was made, so no ZIP_SOURCE_FREE will come and the state is freed here.
    zip_error_fini(&state->error);
    delete state;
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
    // O_TRUNC is left out, so an archive from an earlier export keeps its contents at this point.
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

  std::vector<LogEntry> entries;
  {
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(log_dir->c_str()));
    if (!dir) return base::fail(io_error(errno));
    for (;;) {
      // `readdir` returns null both at the end and on failure; only errno, cleared beforehand,
      // tells them apart.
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
      // Subfolders, symbolic links and special files are passed over, so the archive is flat.
      if (!S_ISREG(entry_info.st_mode)) continue;
      auto bytes = read_whole(::dirfd(dir.get()), entry->d_name);
      if (!bytes) return base::fail(std::move(bytes).error());
      entries.push_back({base::utf8_lossy(entry->d_name), std::move(bytes).value(), {}, 0, 0, std::nullopt});
    }
  }
  // Workers need no lock: each touches only the entry of its own index, and the vector does not
  // change size meanwhile.
  runtime::parallel_for(entries.size(), [&entries](std::size_t i) { deflate_entry(entries[i]); });

  for (auto& entry : entries) {
    if (entry.failure) return base::fail(std::move(*entry.failure));
    auto source = deflated_source(archive.get(), entry);
    if (!source) return base::fail(std::move(source).error());
    const zip_int64_t index = zip_file_add(archive.get(), entry.name.c_str(), source.value(), ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // The archive takes over the source only when adding succeeds; after a failure it is still
      // ours to free.
      zip_source_free(source.value());
      return base::fail(zip_error(archive.get()));
    }
    if (zip_file_set_dostime(archive.get(), static_cast<zip_uint64_t>(index), k_dos_time_midnight, k_dos_date_1980, 0) !=
        0)
      return base::fail(zip_error(archive.get()));
  }

  if (entries.empty()) {
    // libzip removes an archive left without entries; an empty export is
    // still an archive: the end record alone.
    archive.reset();
    // Four bytes are given and the other 18 are zero. The length is passed explicitly below,
    // because a view made from the bare pointer would stop at the first zero.
    constexpr char k_empty_zip[22] = {'P', 'K', 5, 6};
    base::ReplaceOptions options;
    options.durability = base::Durability::Unflushed;
    if (auto written = base::replace_file(archive_path, std::string_view(k_empty_zip, sizeof k_empty_zip), options);
        !written)
      return base::fail(ImagingError(written.error()));
    return base::display_path(archive_path);
  }
  // The compressed bytes are pulled from the sources and written here, so a full disk shows at
  // this step. On failure the archive stays open and its owner discards it; on success libzip has
  // freed it, hence the release.
  if (zip_close(archive.get()) != 0) return base::fail(zip_error(archive.get()));
  (void)archive.release();  // closed: nothing left to discard
  return base::display_path(archive_path);
}

base::Result<std::string, ImagingError> export_logs_inner(const lib::AppHandle& app) {
  // Without a `UserFolders` facility the desktop folder is passed as absent, which
  // `export_logs_to` reports as unresolved.
  const auto desktop = app.try_state<platform::UserFolders>();
  return export_logs_to(command_kit::app_folders(app).log_dir(),
                        desktop ? desktop->desktop_dir() : std::optional<fs::path>());
}

runtime::Task<lib::CommandResult> export_logs(lib::AppHandle app) {
  co_return co_await command_kit::run_blocking(app, command_kit::no_folder(), [&] { return export_logs_inner(app); });
}

}  // namespace commands::export_logs
