/*
 * Builds a probe that reports the available bytes for a path from the mounted-volume state, looked
 * up once when the probe is made; without that state every call fails with `PathUnresolved`.
 */
#include "imaging/ingest/disk_space.hpp"

#include "base/utf8.hpp"

namespace imaging::ingest::disk_space {

VolumeProbe system_volume_probe(const lib::AppHandle& app) {
  auto volumes = app.try_state<platform::MountedVolumes>();
  return [volumes](const std::filesystem::path& path) -> base::Result<ProbedVolume, errors::ImagingError> {
    if (!volumes)
      return base::fail(errors::ImagingError(errors::ImagingError::PathUnresolved{
          "no mounted-volume service in this application (path: " + base::display_path(path) + ")"}));
    return available_bytes_for_path(*volumes, path);
  };
}

}  // namespace imaging::ingest::disk_space
