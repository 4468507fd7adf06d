#include "imaging/ingest/disk_space.hpp"

#include "base/utf8.hpp"

namespace imaging::ingest::disk_space {

// The mounted-volume reader of the platform layer is not part of this build
// yet: until it is wired in here, every probe fails and imports go on
// unchecked (with the warning of `verify_sufficient_space`).
VolumeProbe system_volume_probe() {
  return [](const std::filesystem::path& path) -> base::Result<ProbedVolume, errors::ImagingError> {
    return base::fail(errors::ImagingError(
        errors::ImagingError::PathUnresolved{"no mounted volume reader (path: " + base::display_path(path) + ")"}));
  };
}

}  // namespace imaging::ingest::disk_space
