#include "imaging/ingest/disk_space.hpp"

#include <system_error>
#include <vector>

#include "base/utf8.hpp"

namespace imaging::ingest::disk_space {
namespace {

errors::ImagingError unresolved(std::string detail) {
  return errors::ImagingError(errors::ImagingError::PathUnresolved{std::move(detail)});
}

std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> parts;
  for (const auto& part : path.lexically_normal())
    if (!part.empty()) parts.push_back(part);
  return parts;
}

bool starts_with(const std::vector<std::filesystem::path>& path, const std::vector<std::filesystem::path>& prefix) {
  if (prefix.size() > path.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (path[i] != prefix[i]) return false;
  return true;
}

}  // namespace

base::Result<ProbedVolume, errors::ImagingError> available_bytes_for_path(const platform::MountedVolumes& volumes,
                                                                         const std::filesystem::path& path) {
  std::error_code ec;
  auto resolved = std::filesystem::canonical(path, ec);
  if (ec) resolved = path;
  const auto listed = volumes.list();
  if (listed.empty())
    return base::fail(unresolved("the system information reader reported no mounted disks (path: " +
                                 base::display_path(path) + ")"));
  const auto wanted = components(resolved);
  const platform::MountedVolume* winner = nullptr;
  std::size_t winner_depth = 0;
  for (const auto& volume : listed) {
    const auto mount = components(volume.mount_point);
    if (mount.empty() || !starts_with(wanted, mount)) continue;
    if (winner == nullptr || mount.size() > winner_depth) {
      winner = &volume;
      winner_depth = mount.size();
    }
  }
  if (winner == nullptr)
    return base::fail(unresolved("no mounted volume contains path: " + base::display_path(path)));
  return ProbedVolume{base::display_path(winner->mount_point),
                      volumes.available_bytes(winner->mount_point).value_or(0)};
}

}  // namespace imaging::ingest::disk_space
