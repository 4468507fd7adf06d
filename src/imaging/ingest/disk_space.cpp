/*
 * Estimates what an import will write, compares it with the free space on the volumes involved,
 * and refuses the import when a volume is too small. A probe turns a path into a mount and its
 * free bytes, `classify_footprint` does the arithmetic on those values alone, and
 * `verify_sufficient_space` joins the two. Copy mode needs room for sources and derivatives,
 * reference mode for derivatives only. Sums and products stop at the largest 64-bit value, so a
 * huge input cannot wrap round to a small need.
 */
#include "imaging/ingest/disk_space.hpp"

#include <nlohmann/json.hpp>

#include <limits>
#include <system_error>
#include <vector>

#include "base/utf8.hpp"
#include "logging/log.hpp"

namespace imaging::ingest::disk_space {
namespace {

constexpr std::uint64_t k_max = std::numeric_limits<std::uint64_t>::max();

// Compares with `k_max - b` before adding, because the sum itself could already have wrapped.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > k_max - b ? k_max : a + b; }
// The test for zero guards the division; a product with 0 is then simply 0.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > k_max / b ? k_max : a * b; }

// With 100 bytes available and 90 required, 10 are left: Tight under a headroom of 20, Ok under a
// headroom of 10. The first test also keeps the subtraction from wrapping.
Sufficiency verdict(std::uint64_t available, std::uint64_t required, std::uint64_t headroom) {
  if (available < required) return Sufficiency::Insufficient;
  return available - required < headroom ? Sufficiency::Tight : Sufficiency::Ok;
}

const char* text(IngestMode mode) { return mode == IngestMode::Copy ? "copy" : "reference"; }

const char* text(Sufficiency sufficiency) {
  switch (sufficiency) {
    case Sufficiency::Ok:
      return "ok";
    case Sufficiency::Tight:
      return "tight";
    case Sufficiency::Insufficient:
      return "insufficient";
  }
  // Reached only by a value outside the enum, which is reported as the most cautious answer.
  return "insufficient";
}

nlohmann::ordered_json volume_json(const VolumeEstimate& volume) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["mount"] = volume.mount;
  out["requiredBytes"] = volume.required_bytes;
  out["availableBytes"] = volume.available_bytes;
  return out;
}

errors::ImagingError unresolved(std::string detail) {
  return errors::ImagingError(errors::ImagingError::PathUnresolved{std::move(detail)});
}

// Splits a normalised path so that mounts can be compared by whole names. "/Volumes/Card/" gives
// "/", "Volumes" and "Card"; the empty part after a trailing separator is dropped, as it would
// spoil the prefix test.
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

void to_json(nlohmann::ordered_json& out, const ImportFootprintEstimate& estimate) {
  out = nlohmann::ordered_json::object();
  out["mode"] = text(estimate.mode);
  out["photoCount"] = estimate.photo_count;
  out["totalSourceBytes"] = estimate.total_source_bytes;
  out["totalRequiredBytes"] = estimate.total_required_bytes;
  out["headroomBytes"] = estimate.headroom_bytes;
  // The key is present in any case, and is null when no separate staging volume was estimated.
  out["stagingVolume"] = estimate.staging_volume ? volume_json(*estimate.staging_volume) : nlohmann::ordered_json();
  out["appDataVolume"] = volume_json(estimate.app_data_volume);
  out["sufficiency"] = text(estimate.sufficiency);
}

// Pure arithmetic with no disk access. `staging_volume` matters only in copy mode, and the result
// carries a staging estimate only when staging and app data lie on different mounts.
ImportFootprintEstimate classify_footprint(IngestMode mode, std::uint32_t photo_count, std::uint64_t source_bytes,
                                          const std::optional<ProbedVolume>& staging_volume,
                                          ProbedVolume app_data_volume) {
  const std::uint64_t derivatives = saturating_mul(photo_count, k_derivative_bytes_per_photo);
  const std::uint64_t source_needed = mode == IngestMode::Copy ? source_bytes : 0;
  const std::uint64_t total = saturating_add(source_needed, derivatives);
  std::uint64_t headroom = saturating_mul(total, k_headroom_percent) / 100;
  // Small imports still get the floor: with no photos and no source bytes the total is 0, yet the
  // headroom is the full floor.
  if (headroom <= k_headroom_floor_bytes) headroom = k_headroom_floor_bytes;

  ImportFootprintEstimate estimate;
  estimate.mode = mode;
  estimate.photo_count = photo_count;
  estimate.total_source_bytes = source_bytes;
  estimate.total_required_bytes = total;
  estimate.headroom_bytes = headroom;

  const bool copy_with_staging = mode == IngestMode::Copy && staging_volume.has_value();
  // On two mounts each volume carries its own share, sources on staging and derivatives on app
  // data, and each must keep the whole headroom free.
  if (copy_with_staging && staging_volume->mount != app_data_volume.mount) {
    estimate.staging_volume = VolumeEstimate{staging_volume->mount, source_needed, staging_volume->available_bytes};
    estimate.app_data_volume =
        VolumeEstimate{std::move(app_data_volume.mount), derivatives, app_data_volume.available_bytes};
    const auto& staging = *estimate.staging_volume;
    const auto& app_data = estimate.app_data_volume;
    // Tested before the headroom, since the subtractions in the next branch would wrap on a volume
    // that is too small.
    if (staging.available_bytes < source_needed || app_data.available_bytes < derivatives)
      estimate.sufficiency = Sufficiency::Insufficient;
    else if (staging.available_bytes - source_needed < headroom || app_data.available_bytes - derivatives < headroom)
      estimate.sufficiency = Sufficiency::Tight;
    else
      estimate.sufficiency = Sufficiency::Ok;
    return estimate;
  }
  // On one shared mount both shares compete for the same free bytes, so the total is judged once.
  // Sources of 60 and derivatives of 30 need 90 there; judged apart, both would seem to fit into
  // 70.
  if (copy_with_staging) {
    estimate.app_data_volume = VolumeEstimate{std::move(app_data_volume.mount), total, staging_volume->available_bytes};
    estimate.sufficiency = verdict(staging_volume->available_bytes, total, headroom);
    return estimate;
  }
  // Reference mode ends here: the sources stay where they are, so only the derivatives count
  // against the app data volume.
  estimate.app_data_volume =
      VolumeEstimate{std::move(app_data_volume.mount), derivatives, app_data_volume.available_bytes};
  estimate.sufficiency = verdict(app_data_volume.available_bytes, derivatives, headroom);
  return estimate;
}

// Fails only on a proven shortage. A probe that fails is logged and the import goes on, and a
// Tight result passes as well.
base::Result<void, errors::ImagingError> verify_sufficient_space(IngestMode mode, std::uint32_t photo_count,
                                                                 std::uint64_t source_bytes,
                                                                 const std::optional<std::filesystem::path>& staging_root,
                                                                 const std::filesystem::path& app_data_dir,
                                                                 const VolumeProbe& probe) {
  auto app_data = probe(app_data_dir);
  if (!app_data) {
    LF_WARN("imaging::disk_space",
            "Skipping disk-space verification — could not probe app_data_dir: " + app_data.error().message());
    return {};
  }
  std::optional<ProbedVolume> staging;
  if (mode == IngestMode::Copy && staging_root) {
    auto probed = probe(*staging_root);
    if (!probed) {
      LF_WARN("imaging::disk_space",
              "Skipping disk-space verification — could not probe staging_root: " + probed.error().message());
      return {};
    }
    staging = std::move(probed).value();
  }
  const auto estimate = classify_footprint(mode, photo_count, source_bytes, staging, std::move(app_data).value());
  if (estimate.sufficiency != Sufficiency::Insufficient) return {};
  // The error names the volume that is short. Staging is named if it lacks room, even when app
  // data does too; otherwise it is app data, which also stands for a shared mount.
  const auto& reported =
      estimate.staging_volume && estimate.staging_volume->available_bytes < estimate.staging_volume->required_bytes
          ? *estimate.staging_volume
          : estimate.app_data_volume;
  return base::fail(errors::ImagingError(errors::ImagingError::InsufficientDiskSpace{
      std::filesystem::path(reported.mount), reported.required_bytes, reported.available_bytes}));
}

base::Result<ProbedVolume, errors::ImagingError> available_bytes_for_path(const platform::MountedVolumes& volumes,
                                                                         const std::filesystem::path& path) {
  std::error_code ec;
  // Links are resolved first, so a path that leads to another disk through a link is matched to
  // that disk.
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
    // A mount point without components would be a prefix of every path, so it is skipped.
    if (mount.empty() || !starts_with(wanted, mount)) continue;
    // The deepest mount wins: for /Volumes/Card/a both "/" (1 component) and "/Volumes/Card" (3)
    // match, and the second is chosen. On equal depth the first listed stays.
    if (winner == nullptr || mount.size() > winner_depth) {
      winner = &volume;
      winner_depth = mount.size();
    }
  }
  if (winner == nullptr)
    return base::fail(unresolved("no mounted volume contains path: " + base::display_path(path)));
  // When the free space of the chosen mount cannot be told, it is reported as 0 bytes.
  return ProbedVolume{base::display_path(winner->mount_point),
                      volumes.available_bytes(winner->mount_point).value_or(0)};
}

}  // namespace imaging::ingest::disk_space
