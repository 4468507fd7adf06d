#pragma once
// Which mounted volume holds a path, and how much space is left on it.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "platform/mounted_volumes.hpp"

namespace imaging::ingest::disk_space {

/// A probed volume: its mount point as text and its available bytes.
struct ProbedVolume {
  std::string mount;
  std::uint64_t available_bytes = 0;
};

/// The volume whose mount point is the longest component-wise prefix of
/// `path` (made canonical when it can be; ties keep the volume listed
/// first), with its free space (0 when the system cannot say). Only the
/// winner's space is asked for. `PathUnresolved` when no volume is listed or
/// none contains the path.
base::Result<ProbedVolume, errors::ImagingError> available_bytes_for_path(const platform::MountedVolumes& volumes,
                                                                         const std::filesystem::path& path);

}  // namespace imaging::ingest::disk_space
