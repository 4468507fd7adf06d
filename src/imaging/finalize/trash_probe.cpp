/*
 * Decides whether a file deleted to the Trash could be brought back, by finding the mounted volume
 * that holds it and checking that volume's file-system name. The path is resolved first, then
 * compared with the mount points component by component, and the deepest match is looked up in a
 * fixed list of FAT names.
 */
#include "imaging/finalize/trash_probe.hpp"

#include <array>
#include <optional>
#include <string>
#include <system_error>

#include "base/utf8.hpp"

namespace imaging::finalize::cleanup {
namespace {

// The number of whole components of `mount_point` that `target` starts
// with, or none when it is not a prefix; the root counts as one component.
std::optional<std::size_t> prefix_components(const std::filesystem::path& mount_point,
                                             const std::filesystem::path& target) {
  auto m = mount_point.begin();
  auto t = target.begin();
  std::size_t count = 0;
  for (; m != mount_point.end(); ++m) {
    if (m->empty()) continue;  // a trailing separator
    // Whole components are compared, so a mount at /Volumes/CARD does not match
    // /Volumes/CARD2/a.jpg, and a target shorter than the mount point is no match.
    if (t == target.end() || *m != *t) return std::nullopt;
    ++t;
    ++count;
  }
  return count;
}

}  // namespace

bool is_fat_family(std::string_view file_system) {
  static constexpr std::array<std::string_view, 7> k_names = {"fat",   "vfat",  "exfat", "fat12",
                                                               "fat16", "fat32", "msdos"};
  std::string lower(file_system);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The whole name must match, not a part of it, which is why each variant is listed.
  for (const auto name : k_names)
    if (lower == name) return true;
  return false;
}

bool OsTrashProbe::is_recoverable(const std::filesystem::path& path) const {
  std::error_code ec;
  auto target = std::filesystem::canonical(path, ec);
  // A path that cannot be resolved, such as one that does not exist, is matched as given.
  if (ec) target = path;
  const platform::MountedVolume* chosen = nullptr;
  std::size_t best = 0;
  // `chosen` points into this list, so it must stay alive until the file-system name is read.
  const auto volumes = volumes_.list();
  for (const auto& volume : volumes) {
    const auto components = prefix_components(volume.mount_point, target);
    if (components && (chosen == nullptr || *components > best)) {
      chosen = &volume;
      best = *components;
    }
  }
  if (chosen == nullptr) return true;
  return !is_fat_family(base::utf8_lossy(chosen->file_system));
}

}  // namespace imaging::finalize::cleanup
