#pragma once
// How much room an import takes on which volume, and whether it is there.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "lib/app_handle.hpp"
#include "platform/mounted_volumes.hpp"

namespace imaging::ingest::disk_space {

enum class IngestMode : std::uint8_t { Copy, Reference };
enum class Sufficiency : std::uint8_t { Ok = 0, Tight = 1, Insufficient = 2 };

inline constexpr std::uint64_t k_derivative_bytes_per_photo = 500'000;
inline constexpr std::uint64_t k_headroom_percent = 10;
inline constexpr std::uint64_t k_headroom_floor_bytes = 5'368'709'120;

/// A volume as the probe sees it: where it is mounted and what is free.
struct ProbedVolume {
  std::string mount;
  std::uint64_t available_bytes = 0;
};

struct VolumeEstimate {
  std::string mount;
  std::uint64_t required_bytes = 0;
  std::uint64_t available_bytes = 0;
  bool operator==(const VolumeEstimate&) const = default;
};

struct ImportFootprintEstimate {
  IngestMode mode = IngestMode::Copy;
  std::uint32_t photo_count = 0;
  std::uint64_t total_source_bytes = 0;
  std::uint64_t total_required_bytes = 0;
  std::uint64_t headroom_bytes = 0;
  std::optional<VolumeEstimate> staging_volume;
  VolumeEstimate app_data_volume;
  Sufficiency sufficiency = Sufficiency::Ok;
  bool operator==(const ImportFootprintEstimate&) const = default;
};

void to_json(nlohmann::ordered_json& out, const ImportFootprintEstimate& estimate);

/// The volume holding a path, read afresh; `PathUnresolved` when none does.
using VolumeProbe = std::function<base::Result<ProbedVolume, errors::ImagingError>(const std::filesystem::path&)>;

/// The footprint of an import and its verdict over the volumes given: pure.
ImportFootprintEstimate classify_footprint(IngestMode mode, std::uint32_t photo_count, std::uint64_t source_bytes,
                                          const std::optional<ProbedVolume>& staging_volume,
                                          ProbedVolume app_data_volume);

/// Refuses an import only when a volume is insufficient, with
/// `InsufficientDiskSpace` naming that volume. A probe that fails skips the
/// check with a warning.
base::Result<void, errors::ImagingError> verify_sufficient_space(IngestMode mode, std::uint32_t photo_count,
                                                                 std::uint64_t source_bytes,
                                                                 const std::optional<std::filesystem::path>& staging_root,
                                                                 const std::filesystem::path& app_data_dir,
                                                                 const VolumeProbe& probe);

/// The volume whose mount point is the longest component-wise prefix of
/// `path` (made canonical when it can be; ties keep the volume listed
/// first), with its free space (0 when the system cannot say). Only the
/// winner's space is asked for. `PathUnresolved` when no volume is listed or
/// none contains the path.
base::Result<ProbedVolume, errors::ImagingError> available_bytes_for_path(const platform::MountedVolumes& volumes,
                                                                         const std::filesystem::path& path);

/// The probe imports use: the application's mounted-volume service, read
/// afresh for each path; a probe that always fails when it has none.
VolumeProbe system_volume_probe(const lib::AppHandle& app);

}  // namespace imaging::ingest::disk_space
