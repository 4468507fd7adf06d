#pragma once
// Unpacks the update archive (a ZIP of the program's folder) into an empty
// folder. Every entry is checked before anything is written: relative names
// without "..", no links, and bounded counts and sizes.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.hpp"

namespace platform::updater {

struct UnpackLimits {
  std::uint64_t max_entries = 100'000;
  std::uint64_t max_total_bytes = 8ull << 30;
};

base::Result<void, std::string> unpack_zip(const std::filesystem::path& archive, const std::filesystem::path& into,
                                           UnpackLimits limits = {});

}  // namespace platform::updater
