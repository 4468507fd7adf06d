/*
 * Finds the home directory from the environment first and the account database second, then
 * applies one UTF-8 check to either result.
 */
#include "base/home_dir.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/utf8.hpp"

namespace base {

std::optional<std::string> current_home_dir() {
  std::string home;
  if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
    home = env;
  } else {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // A size of -1 means no fixed limit is known, hence the fallback.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
      return std::nullopt;
    }
    // `pw_dir` points into `buf`, so it is copied before the block ends.
    home = found->pw_dir;
  }
  if (home.empty() || !is_valid_utf8(home)) return std::nullopt;
  return home;
}

}  // namespace base
