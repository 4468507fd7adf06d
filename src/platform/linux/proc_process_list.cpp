/*
 * Gathers process names by walking the numbered folders of a root laid out like /proc. For each
 * folder names() calls read_comm and executable_name, which both report failure as an empty
 * string; those are dropped, so a process gives two names, one or none.
 */
#include "platform/linux/proc_process_list.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cerrno>
#include <string_view>
#include <system_error>

#include "base/unique_fd.hpp"

namespace platform::linux {
namespace {

namespace fs = std::filesystem;

// The kernel keeps 16 bytes of a short name; a root that is not /proc may
// hold anything, so a read stops here.
constexpr std::size_t k_max_comm_bytes = 256;

bool is_process_folder(std::string_view name) {
  // An empty name needs its own test, since the search finds no non-digit in it either. "1234"
  // passes, "self" does not.
  return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string read_comm(const fs::path& file) {
  const base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return {};
  std::array<char, k_max_comm_bytes> buffer{};
  ssize_t n = 0;
  do n = ::read(fd.get(), buffer.data(), buffer.size());
  while (n < 0 && errno == EINTR);
  if (n <= 0) return {};
  std::string_view text(buffer.data(), static_cast<std::size_t>(n));
  if (text.ends_with('\n')) text.remove_suffix(1);
  return std::string(text);
}

std::string executable_name(const fs::path& link) {
  std::array<char, PATH_MAX> target{};
  const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
  // readlink cuts a long target without an error, so a full buffer may hold only part of the path
  // and is refused.
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {};
  return fs::path(std::string(target.data(), static_cast<std::size_t>(n))).filename().string();
}

}  // namespace

std::vector<std::string> ProcProcessList::names() const {
  std::vector<std::string> out;
  std::error_code error;
  fs::directory_iterator entries(root_, error);
  if (error) return out;
  // A failing step sets `error` instead of throwing, and the names found so far are still
  // returned.
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    const auto& folder = entries->path();
    if (!is_process_folder(folder.filename().native())) continue;
    for (auto name : {read_comm(folder / "comm"), executable_name(folder / "exe")})
      if (!name.empty()) out.push_back(std::move(name));
  }
  return out;
}

}  // namespace platform::linux
