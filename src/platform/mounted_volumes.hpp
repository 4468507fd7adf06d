#pragma once
// The mounted volumes of the machine and their free space, as the areas ask
// for them through the application's managed state.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct MountedVolume {
  std::filesystem::path mount_point;
  std::string file_system;  // "ext4", "vfat", ...
};

class MountedVolumes {
 public:
  virtual ~MountedVolumes() = default;
  /// Every mounted volume in the order the system lists them, read afresh.
  virtual std::vector<MountedVolume> list() const = 0;
  /// The bytes an unprivileged user may still write on the volume mounted at
  /// `mount_point`; none when the system cannot say.
  virtual std::optional<std::uint64_t> available_bytes(const std::filesystem::path& mount_point) const = 0;
};

/// A fixed list of volumes with fixed free space, for tests.
class FixedMountedVolumes final : public MountedVolumes {
 public:
  struct Entry {
    MountedVolume volume;
    std::optional<std::uint64_t> available;
  };
  explicit FixedMountedVolumes(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  std::vector<MountedVolume> list() const override {
    std::vector<MountedVolume> out;
    for (const auto& e : entries_) out.push_back(e.volume);
    return out;
  }
  /// The first entry's figure for that mount point; counts every question.
  std::optional<std::uint64_t> available_bytes(const std::filesystem::path& mount_point) const override {
    ++questions_;
    for (const auto& e : entries_)
      if (e.volume.mount_point == mount_point) return e.available;
    return std::nullopt;
  }
  std::size_t questions() const { return questions_; }

 private:
  std::vector<Entry> entries_;
  mutable std::size_t questions_ = 0;
};

}  // namespace platform
