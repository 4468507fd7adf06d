/*
 * Replaces the program's folder by renames within its parent folder. The intended order is
 * check_install_location, then make_staging_dir, then swap_into_place once the staged copy is
 * complete. Staging and set-aside folders are siblings of the program's folder because rename does
 * not work across file systems.
 */
#include "platform/updater/swap_install.hpp"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/updater/os_error.hpp"

namespace platform::updater {
namespace {

namespace fs = std::filesystem;

std::string read_only_text(const fs::path& dir) {
  return "cannot install the update into " + dir.string() + ": " + os_error_text(EROFS);
}

// The mount flag is asked first; when statvfs fails, access alone decides.
bool writable(const fs::path& dir) {
  struct statvfs info {};
  if (::statvfs(dir.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0) return false;
  return ::access(dir.c_str(), W_OK) == 0;
}

// For /opt/app and "update" this gives /opt/.app.update-XXXXXX, whose six X's mkdtemp fills in.
// The path must not end in a slash, or parent_path() would be the program's folder itself.
fs::path sibling(const fs::path& program_dir, const std::string& tag) {
  return program_dir.parent_path() / ("." + program_dir.filename().string() + "." + tag + "-XXXXXX");
}

}  // namespace

base::Result<void, std::string> check_install_location(const fs::path& program_dir) {
  if (!writable(program_dir)) return base::fail(read_only_text(program_dir));
  if (!writable(program_dir.parent_path())) return base::fail(read_only_text(program_dir.parent_path()));
  return {};
}

base::Result<fs::path, std::string> make_staging_dir(const fs::path& program_dir) {
  std::string pattern = sibling(program_dir, "update").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return base::fail("cannot prepare the update beside " + program_dir.string() + ": " + os_error_text(errno));
  return fs::path(pattern);
}

base::Result<void, std::string> swap_into_place(const fs::path& new_dir, const fs::path& program_dir) {
  // A unique name for the old folder while the new one moves in.
  std::string aside = sibling(program_dir, "previous").string();
  // mkdtemp finds an unused name by creating the folder; rmdir then frees that name for the
  // rename.
  if (::mkdtemp(aside.data()) == nullptr || ::rmdir(aside.c_str()) != 0)
    return base::fail("failed to move the new app into place: " + os_error_text(errno));
  if (::rename(program_dir.c_str(), aside.c_str()) != 0) {
    const int err = errno;
    if (err == EROFS) return base::fail(read_only_text(program_dir));
    return base::fail("failed to move the new app into place: " + os_error_text(err));
  }
  if (::rename(new_dir.c_str(), program_dir.c_str()) != 0) {
    // Saved before the restoring rename can overwrite errno, so both messages give the cause of
    // the failed install.
    const int err = errno;
    if (::rename(aside.c_str(), program_dir.c_str()) != 0)
      return base::fail("failed to install the update and to restore the previous app: " + os_error_text(err) +
                        "; the previous app is at " + aside);
    return base::fail("failed to move the new app into place: " + os_error_text(err));
  }
  std::error_code ignored;
  fs::remove_all(aside, ignored);  // a leftover is harmless: a later update uses a new name
  return {};
}

}  // namespace platform::updater
