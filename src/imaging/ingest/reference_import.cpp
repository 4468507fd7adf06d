/*
 * Prepares a reference import and runs it to the end. The id check, lock, folders, manifest,
 * guards, scan and space check follow in that order, and the first refusal returns at once, before
 * any capture is processed. Once the run starts, trouble that processing reports for a single file
 * is part of its outcome and does not end the import.
 */
#include "imaging/ingest/reference_import.hpp"

#include "imaging/ingest/guards.hpp"
#include "imaging/ingest/session_windows.hpp"
#include "imaging/ingest/reference.hpp"
#include <nlohmann/json.hpp>

#include "imaging/media/scanner.hpp"
#include "lib/events.hpp"

namespace imaging::ingest::reference {

namespace fs = std::filesystem;
using errors::ImagingError;

base::Result<IngestResult, ImagingError> ingest_reference_inner(const lib::AppHandle& app, const fs::path& data_dir,
                                                                const ReferenceImport& request,
                                                                const import_steps::ImportServices& services) {
  const auto& engagement_id = request.engagement_id;
  if (auto valid = import_steps::check_engagement_id(engagement_id); !valid) return base::fail(std::move(valid).error());
  // Kept in a local so that it lives until the function returns, through the run and the bucketing
  // after it.
  const auto held = import_steps::lock_engagement(app, engagement_id);

  FileJob job;
  job.engagement_id = engagement_id;
  job.thumbnails = data_dir / "thumbnails";
  job.previews = data_dir / "previews";
  job.camera_offset_id = request.camera_offset_id;
  for (const auto* folder : {&job.thumbnails, &job.previews})
    if (auto made = import_steps::create_folder(*folder); !made) return base::fail(std::move(made).error());

  auto manifest = import_steps::open_manifest(data_dir, engagement_id);
  if (!manifest) return base::fail(std::move(manifest).error());
  if (auto allowed = guards::check_upload_guards(manifest.value(), engagement_id, request.camera_offset_id); !allowed)
    return base::fail(std::move(allowed).error());

  auto scanned = media::scanner::scan_images(request.source);
  if (!scanned) return base::fail(std::move(scanned).error());
  const auto& captures = scanned.value();

  // Comes after the guards and the scan, so an import they refuse removes nothing, and before the
  // space check, so that room freed here can count.
  import_steps::remove_derivative_leftovers(job.thumbnails, job.previews);

  if (auto room = disk_space::verify_sufficient_space(disk_space::IngestMode::Reference,
                                                      import_steps::capped_count(captures.size()), 0, std::nullopt,
                                                      data_dir, import_steps::volume_probe_of(app, services));
      !room)
    return base::fail(std::move(room).error());

  job.decoding = import_steps::decoding_of(app);
  // The lambda holds `job` by reference, so its fields, `decoding` included, must be set before
  // this call and `job` must outlive the run.
  return import_steps::run_and_bucket(
      app, manifest.value(), engagement_id, captures, request.source,
      [&job](const fs::path& capture) { return process_one_reference_file(capture, job); }, std::nullopt,
      services.run);
}

}  // namespace imaging::ingest::reference
