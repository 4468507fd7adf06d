/*
 * Runs a whole copy-mode import: it checks the request, prepares folders and manifest, scans the
 * source, checks the disk space, and then has each capture processed by `process_one_file`. The
 * engagement lock is taken before anything is created and held to the end, because the clean-up
 * and the count of staged bytes rely on no other import changing the staging folder. A step that
 * fails returns its error at once and skips the rest.
 */
#include "imaging/ingest/copy_import.hpp"

#include <unordered_map>

#include "imaging/ingest/copy.hpp"
#include "imaging/ingest/guards.hpp"
#include "imaging/ingest/session_windows.hpp"
#include "imaging/ingest/staged_copy.hpp"
#include <nlohmann/json.hpp>

#include "imaging/media/scanner.hpp"
#include "lib/events.hpp"

namespace imaging::ingest::copy {
namespace {

namespace fs = std::filesystem;
using errors::ImagingError;

}  // namespace

std::uint64_t already_staged_bytes(const fs::path& staging_folder, const std::vector<fs::path>& captures) {
  // A multimap, because a card can hold the same file name in several folders with different
  // sizes.
  std::unordered_multimap<std::string, std::uint64_t> sizes_by_name;
  for (const auto& capture : captures) {
    std::error_code ec;
    const auto size = fs::file_size(capture, ec);
    // A capture whose size cannot be read is left out, so it counts as still to be copied.
    if (!ec) sizes_by_name.emplace(capture_file_name(capture), size);
  }
  std::uint64_t staged = 0;
  std::error_code ec;
  // A staging folder that cannot be opened sets `ec` and the loop does not run, giving 0; an error
  // midway keeps the sum so far.
  for (fs::directory_iterator it(staging_folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    // `is_regular_file` follows links, so links need their own test to be left out.
    if (!it->is_regular_file(entry_ec) || it->is_symlink(entry_ec)) continue;
    const auto size = it->file_size(entry_ec);
    if (entry_ec) continue;
    const auto [first, last] = sizes_by_name.equal_range(capture_file_name(it->path()));
    for (auto match = first; match != last; ++match) {
      if (match->second != size) continue;
      staged += size;
      // Each staged file counts once, even if several captures share its name and size. With
      // captures of 20 and 25 bytes under one name and a staged file of 25, the sum grows by 25.
      break;
    }
  }
  return staged;
}

base::Result<IngestResult, ImagingError> ingest_from_sd_card_inner(const lib::AppHandle& app, const fs::path& data_dir,
                                                                   const CopyImport& request,
                                                                   const import_steps::ImportServices& services) {
  const auto& engagement_id = request.engagement_id;
  // Must come first, as the id becomes a folder name under the staging root below.
  if (auto valid = import_steps::check_engagement_id(engagement_id); !valid) return base::fail(std::move(valid).error());
  const auto held = import_steps::lock_engagement(app, engagement_id);

  FileJob job;
  job.engagement_id = engagement_id;
  job.staging_folder = request.staging_root / engagement_id;
  job.thumbnails = data_dir / "thumbnails";
  job.previews = data_dir / "previews";
  job.camera_offset_id = request.camera_offset_id;
  for (const auto* folder : {&job.staging_folder, &job.thumbnails, &job.previews})
    if (auto made = import_steps::create_folder(*folder); !made) return base::fail(std::move(made).error());

  auto manifest = import_steps::open_manifest(data_dir, engagement_id);
  if (!manifest) return base::fail(std::move(manifest).error());
  if (auto allowed = guards::check_upload_guards(manifest.value(), engagement_id, request.camera_offset_id); !allowed)
    return base::fail(std::move(allowed).error());

  auto scanned = media::scanner::scan_images_with_sizes(request.source);
  if (!scanned) return base::fail(std::move(scanned).error());
  // Refers into `scanned`, which must therefore live until the import has run.
  const auto& captures = scanned.value().paths;

  import_steps::remove_derivative_leftovers(job.thumbnails, job.previews);
  // What an earlier import that crashed left behind; no import of this
  // engagement runs while the lock is held.
  staged_copy::remove_leftovers(job.staging_folder);
  // Counted after the leftovers are gone, so that they are not taken for finished copies.
  const std::uint64_t staged = already_staged_bytes(job.staging_folder, captures);
  const std::uint64_t total = scanned.value().total_bytes;
  if (auto room = disk_space::verify_sufficient_space(disk_space::IngestMode::Copy,
                                                      import_steps::capped_count(captures.size()),
                                                      total > staged ? total - staged : 0, request.staging_root,
                                                      data_dir, import_steps::volume_probe_of(app, services));
      !room)
    return base::fail(std::move(room).error());

  // Set before the run because the lambda below borrows `job`, and each capture reads its decoding
  // from there.
  job.decoding = import_steps::decoding_of(app);
  return import_steps::run_and_bucket(
      app, manifest.value(), engagement_id, captures, job.staging_folder,
      [&job](const fs::path& capture) { return process_one_file(capture, job); }, request.windows, services.run);
}

}  // namespace imaging::ingest::copy
