#pragma once
// What the shell reads about the machine it runs on.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::linux {

/// When the system last booted, in seconds since the Unix epoch; 0 when the
/// kernel does not say.
std::uint64_t boot_time_secs();

/// The boot time from the text of /proc/stat (its "btime" line); 0 without
/// one.
std::uint64_t parse_boot_time(std::string_view proc_stat);

/// The operating system's name and version for people, e.g.
/// "Debian GNU/Linux 12 (bookworm)"; empty when the system does not say.
std::string os_long_version();

/// PRETTY_NAME from the text of an os-release file, unquoted; empty without
/// one.
std::string parse_os_pretty_name(std::string_view os_release);

}  // namespace platform::linux
