#include "logging/target_filter.hpp"

#include <array>

namespace logging {
namespace {

// GLib names the log domains of these libraries "Gtk", "WebKit", "WebKitGTK"
// and so on, and the shell forwards a GLib record with its domain as the
// target; the case of the domain is the library's choice, so the comparison
// ignores it. None of the core's own targets begins with either prefix.
constexpr std::array<std::string_view, 2> k_dropped_prefixes = {"gtk", "web"};

char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool target_passes(std::string_view target) noexcept {
  if (target.size() < 3) return true;
  for (const std::string_view prefix : k_dropped_prefixes) {
    if (ascii_lower(target[0]) == prefix[0] && ascii_lower(target[1]) == prefix[1] &&
        ascii_lower(target[2]) == prefix[2])
      return false;
  }
  return true;
}

}  // namespace logging
