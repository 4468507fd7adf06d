/*
 * Reads the boot time and the system's name from text files. The parsers walk text they are given
 * line by line and touch no file; the two wrappers feed them through read_text. A file that cannot
 * be opened becomes empty text, which the parsers answer with 0 or an empty string.
 */
#include "platform/linux/proc_info.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

namespace platform::linux {
namespace {

std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::uint64_t parse_boot_time(std::string_view proc_stat) {
  constexpr std::string_view k_key = "btime ";
  while (!proc_stat.empty()) {
    const auto end = proc_stat.find('\n');
    const auto line = proc_stat.substr(0, end);
    if (line.starts_with(k_key)) {
      const auto digits = line.substr(k_key.size());
      std::uint64_t secs = 0;
      const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), secs);
      // The whole rest of the line must be a number that fits: "btime 1700000000" gives
      // 1700000000, "btime 17x" gives 0.
      return ec == std::errc() && ptr == digits.data() + digits.size() ? secs : 0;
    }
    if (end == std::string_view::npos) break;
    proc_stat.remove_prefix(end + 1);
  }
  return 0;
}

std::uint64_t boot_time_secs() { return parse_boot_time(read_text("/proc/stat")); }

std::string parse_os_pretty_name(std::string_view os_release) {
  constexpr std::string_view k_key = "PRETTY_NAME=";
  while (!os_release.empty()) {
    const auto end = os_release.find('\n');
    const auto line = os_release.substr(0, end);
    if (line.starts_with(k_key)) {
      auto value = line.substr(k_key.size());
      // The size check keeps a lone quote from matching itself as both ends.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      std::string out;
      for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;  // shell-style escapes
        out.push_back(value[i]);
      }
      return out;
    }
    if (end == std::string_view::npos) break;
    os_release.remove_prefix(end + 1);
  }
  return {};
}

std::string os_long_version() {
  auto text = read_text("/etc/os-release");
  if (text.empty()) text = read_text("/usr/lib/os-release");
  return parse_os_pretty_name(text);
}

}  // namespace platform::linux
