/*
 * Turns the kernel's mount table into pairs of mount point and file-system type, and asks statvfs
 * for the space left on one mount. list() reads the whole table and hands it to parse_mountinfo,
 * which has fields_of split each line and decode_octal undo the escapes. Nothing is cached, so
 * each call reads the system's state anew.
 */
#include "platform/linux/proc_mounted_volumes.hpp"

#include <sys/statvfs.h>

#include <fstream>
#include <limits>
#include <sstream>

namespace platform::linux {
namespace {

// The views point into the text behind `line` and must not outlive it. A run of spaces yields no
// empty field.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

bool is_octal(char c) { return c >= '0' && c <= '7'; }

// The kernel writes space, tab, newline and backslash in paths as \ooo.
std::string decode_octal(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) &&
        is_octal(field[i + 2]) && is_octal(field[i + 3])) {
      // For "\040": 0 * 64 + 4 * 8 + 0 = 32, a space. "\777" gives 511, more than a byte holds, so
      // its characters are copied unchanged.
      const int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      if (value <= 0xFF) {
        out += static_cast<char>(value);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

}  // namespace

std::vector<MountedVolume> parse_mountinfo(std::string_view text) {
  std::vector<MountedVolume> volumes;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const auto fields = fields_of(text.substr(at, end - at));
    // Moves on before the checks below, so that a skipped line cannot stall the loop.
    at = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    std::size_t separator = 6;
    while (separator < fields.size() && fields[separator] != "-") ++separator;
    if (fields.size() < 5 || separator + 1 >= fields.size()) continue;
    volumes.push_back({decode_octal(fields[4]), decode_octal(fields[separator + 1])});
  }
  return volumes;
}

std::vector<MountedVolume> ProcMountedVolumes::list() const {
  std::ifstream in("/proc/self/mountinfo");
  std::ostringstream text;
  text << in.rdbuf();
  return parse_mountinfo(text.str());
}

std::optional<std::uint64_t> ProcMountedVolumes::available_bytes(const std::filesystem::path& mount_point) const {
  struct statvfs info {};
  if (::statvfs(mount_point.c_str(), &info) != 0) return std::nullopt;
  const std::uint64_t blocks = info.f_bavail, size = info.f_frsize;
  // Dividing first tells whether the product would wrap; a zero size must not reach the division.
  if (size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / size)
    return std::numeric_limits<std::uint64_t>::max();
  return blocks * size;
}

}  // namespace platform::linux
