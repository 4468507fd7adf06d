#pragma once
// Reading one file for the asset protocol. Called off the main thread: a
// file on a stalled network mount, a FIFO or a device must never hold up the
// window.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace platform::gtk {

/// The largest file the asset protocol serves: far above a preview or a
/// camera JPEG, far below what would hurt the process.
inline constexpr std::uint64_t k_max_asset_bytes = 512ull * 1024 * 1024;

/// The bytes of the regular file at `path`. Anything else (a FIFO, a device,
/// a socket, a folder) is refused without being read, and so is a file larger
/// than `k_max_asset_bytes`; the error says why.
base::Result<std::string, std::string> read_asset_file(const std::filesystem::path& path);

}  // namespace platform::gtk
