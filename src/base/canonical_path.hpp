#pragma once
#include <filesystem>
#include <optional>

namespace base {

/// The absolute path with symbolic links and dot components resolved, or none
/// when it does not exist, cannot be reached or holds a NUL character.
std::optional<std::filesystem::path> canonical_path(const std::filesystem::path& path);

}  // namespace base
