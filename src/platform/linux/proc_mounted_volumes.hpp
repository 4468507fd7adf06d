#pragma once
// Mounted volumes from /proc/self/mountinfo, free space from statvfs.
#include <string_view>
#include <vector>

#include "platform/mounted_volumes.hpp"

namespace platform::linux {

class ProcMountedVolumes final : public MountedVolumes {
 public:
  std::vector<MountedVolume> list() const override;
  /// f_bavail × f_frsize of `mount_point` (saturating).
  std::optional<std::uint64_t> available_bytes(const std::filesystem::path& mount_point) const override;
};

/// The volumes of mountinfo text, in its order: the mount point (field 5,
/// its octal escapes such as "\040" decoded) and the file-system type (the
/// field after the "-" separator). Lines that do not have that form are
/// skipped.
std::vector<MountedVolume> parse_mountinfo(std::string_view text);

}  // namespace platform::linux
