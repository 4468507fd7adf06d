#pragma once
// The per-application folders outside the data directory, named by the
// application identifier in the XDG base directories.
#include <filesystem>
#include <optional>
#include <string_view>

namespace platform {

/// $XDG_CACHE_HOME (when absolute, else ~/.cache) joined with `identifier`;
/// none without a home directory. Creates nothing.
std::optional<std::filesystem::path> app_cache_dir(std::string_view identifier);

/// The log folder: "logs" in $XDG_STATE_HOME (when absolute, else
/// ~/.local/state) joined with `identifier`; none without a home directory.
std::optional<std::filesystem::path> app_log_dir(std::string_view identifier);

/// $XDG_RUNTIME_DIR when absolute, else none: the place for the
/// single-instance lock and socket.
std::optional<std::filesystem::path> runtime_dir();

}  // namespace platform
