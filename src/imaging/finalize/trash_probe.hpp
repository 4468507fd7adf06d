#pragma once
// Whether the Trash of the volume holding a file can give the file back:
// FAT-family volumes (camera cards, most USB sticks) cannot.
#include <filesystem>

#include "platform/mounted_volumes.hpp"

namespace imaging::finalize::cleanup {

class TrashCapabilityProbe {
 public:
  virtual ~TrashCapabilityProbe() = default;
  virtual bool is_recoverable(const std::filesystem::path& path) const = 0;
};

/// Asks the mounted volumes afresh on every call. Keeps only a reference to
/// the volume list, which must outlive it.
class OsTrashProbe final : public TrashCapabilityProbe {
 public:
  explicit OsTrashProbe(const platform::MountedVolumes& volumes) : volumes_(volumes) {}
  /// The volume with the longest mount point that is a whole-component
  /// prefix of the path (canonical when it exists; the first listed wins a
  /// tie) decides; a path under no volume counts as recoverable.
  bool is_recoverable(const std::filesystem::path& path) const override;

 private:
  const platform::MountedVolumes& volumes_;
};

/// True for the file-system names whose volumes have no recoverable Trash
/// ("vfat", "MSDOS", ...; ASCII case ignored).
bool is_fat_family(std::string_view file_system);

}  // namespace imaging::finalize::cleanup
