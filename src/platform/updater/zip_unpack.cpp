/*
 * Unpacks an update archive in two passes over its entries. The first looks only at what the
 * archive declares about them, checking names, file types and sizes, and collects one record per
 * entry; the second creates folders and files from those records. The first failure ends the work
 * with a message. What was written up to then stays in the target folder, so a caller must treat
 * the folder as incomplete after an error.
 */
#include "platform/updater/zip_unpack.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "base/unique_fd.hpp"
#include "platform/updater/os_error.hpp"

namespace platform::updater {
namespace {

namespace fs = std::filesystem;

struct ZipCloser {
  // The archive is only read, so it is discarded rather than closed with zip_close, which is the
  // call that writes changes back.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Cuts the name at slashes and refuses an empty, "." or ".." part, since the name is later joined
// to the target folder. One trailing slash, the mark of a directory, is dropped first. "a/b/"
// passes, while "a/../b" and "a//b" fail on their middle part.
bool safe_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return false;
  std::string_view rest = name;
  if (rest.back() == '/') rest.remove_suffix(1);
  while (!rest.empty()) {
    const auto slash = rest.find('/');
    const auto part = rest.substr(0, slash);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

struct Entry {
  zip_uint64_t index;
  std::string name;
  bool directory;
  bool executable;
  zip_uint64_t size;
};

std::string damaged(const std::string& what) { return "the update archive could not be read: " + what; }

}  // namespace

base::Result<void, std::string> unpack_zip(const fs::path& archive_path, const fs::path& into, UnpackLimits limits) {
  int error_code = 0;
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open(archive_path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error_code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, error_code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return base::fail(damaged(text));
  }
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.max_entries)
    return base::fail(damaged("too many entries"));

  std::vector<Entry> entries;
  std::uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    // libzip flags in `valid` which fields it filled in. Name and size are both used below, so an
    // entry lacking either is refused.
    if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0)
      return base::fail(damaged("an entry cannot be read"));
    const std::string name = stat.name;
    if (!safe_name(name)) return base::fail(damaged("an entry has an unsafe name: " + name));
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    mode_t mode = 0;
    // Unix archivers keep the file mode in the upper 16 bits: 0x81ED0000 gives 0100755, a regular
    // executable file. For other systems mode stays 0, so only a trailing slash marks a directory
    // and no file becomes executable.
    if (zip_file_get_external_attributes(archive.get(), i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX)
      mode = static_cast<mode_t>(attributes >> 16);
    if (S_ISLNK(mode)) return base::fail(damaged("an entry is a link, which is not installed: " + name));
    const bool directory = name.back() == '/' || S_ISDIR(mode);
    total += stat.size;
    if (total > limits.max_total_bytes) return base::fail(damaged("it unpacks to more than its limit"));
    entries.push_back({i, name, directory, (mode & 0111) != 0, stat.size});
  }

  for (const auto& entry : entries) {
    const fs::path target = into / entry.name;
    std::error_code ec;
    if (entry.directory) {
      fs::create_directories(target, ec);
      if (ec) return base::fail("cannot create " + entry.name + ": " + os_error_text(ec.value()));
      continue;
    }
    // An archive need not list a folder before the files in it, so parents are made here.
    fs::create_directories(target.parent_path(), ec);
    if (ec) return base::fail("cannot create the folder of " + entry.name + ": " + os_error_text(ec.value()));
    std::unique_ptr<zip_file_t, ZipFileCloser> in(zip_fopen_index(archive.get(), entry.index, 0));
    if (!in) return base::fail(damaged(std::string(zip_strerror(archive.get()))));
    // O_EXCL makes a name listed twice, or a file already present, fail instead of being
    // overwritten.
    base::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, entry.executable ? 0755 : 0644));
    if (!out) return base::fail("cannot write " + entry.name + ": " + os_error_text(errno));
    std::vector<char> buffer(1 << 16);
    zip_uint64_t written = 0;
    while (true) {
      const zip_int64_t n = zip_fread(in.get(), buffer.data(), buffer.size());
      if (n < 0) return base::fail(damaged(std::string(zip_file_strerror(in.get()))));
      if (n == 0) break;
      written += static_cast<zip_uint64_t>(n);
      // The chunk is counted before it is written, so bytes beyond the entry's declared size never
      // reach the disk.
      if (written > entry.size) return base::fail(damaged("an entry is longer than it says: " + entry.name));
      for (zip_int64_t done = 0; done < n;) {
        // write may take fewer bytes than asked, so the loop goes on from `done`.
        const ssize_t w = ::write(out.get(), buffer.data() + done, static_cast<std::size_t>(n - done));
        if (w < 0) {
          if (errno == EINTR) continue;
          return base::fail("cannot write " + entry.name + ": " + os_error_text(errno));
        }
        done += w;
      }
    }
    if (written != entry.size) return base::fail(damaged("an entry is shorter than it says: " + entry.name));
    if (::fsync(out.get()) != 0) return base::fail("cannot write " + entry.name + ": " + os_error_text(errno));
  }
  return {};
}

}  // namespace platform::updater
