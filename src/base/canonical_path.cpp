#include "base/canonical_path.hpp"

#include <string>
#include <system_error>

namespace base {

std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path) {
  // The operating system reads a path only up to its first NUL, so such a path
  // would resolve to something other than what it says.
  if (path.empty() || path.native().find('\0') != std::string::npos) return std::nullopt;
  std::error_code ec;
  auto canonical = std::filesystem::canonical(path, ec);
  if (ec) return std::nullopt;
  return canonical;
}

}  // namespace base
