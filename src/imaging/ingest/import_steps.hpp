#pragma once
// The steps both import modes share: one import per engagement at a time,
// the derivative folders, the manifest of the import and how files are
// rendered.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/result.hpp"
#include "cache/manifest/manifest.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/ingest/disk_space.hpp"
#include "imaging/ingest/ingest_result.hpp"
#include "imaging/ingest/runner.hpp"
#include "imaging/ingest/session_windows.hpp"
#include "imaging/ingest/variants.hpp"
#include "lib/app_handle.hpp"

namespace imaging::ingest::import_steps {

/// What an import may be given in place of the system's own services.
struct ImportServices {
  disk_space::VolumeProbe probe;  // none: the application's own
  runner::RunOptions run;
};

/// Held for the whole of one import: a second import of the engagement
/// waits, so two imports never write one staging folder at once.
std::unique_lock<std::mutex> lock_engagement(const lib::AppHandle& app, std::string_view engagement_id);

/// `InvalidEngagementId` unless the id is a single path segment.
base::Result<void, errors::ImagingError> check_engagement_id(std::string_view engagement_id);

/// Creates `dir` with its missing parents; `FileIo` on failure.
base::Result<void, errors::ImagingError> create_folder(const std::filesystem::path& dir);

/// Removes the temporaries that a writer killed mid-write left among the
/// derivatives; those of a writer still running stay.
void remove_derivative_leftovers(const std::filesystem::path& thumbnails, const std::filesystem::path& previews);

/// The engagement's manifest, created with its session folder when missing.
base::Result<cache::manifest::Manifest, errors::ImagingError> open_manifest(const std::filesystem::path& data_dir,
                                                                           std::string_view engagement_id);

/// How this application renders sources: its RAW renderer, when it has one.
variants::SourceDecoding decoding_of(const lib::AppHandle& app);

/// The free-space probe of an import: the one it was given, else the
/// application's own.
disk_space::VolumeProbe volume_probe_of(const lib::AppHandle& app, const ImportServices& services);

/// Runs `process` over `captures` under the engagement's cancel flag, with
/// "ingest-progress" events, then stores `windows` (when given) and buckets
/// the photos inserted.
IngestResult run_and_bucket(const lib::AppHandle& app, const cache::manifest::Manifest& manifest,
                            std::string_view engagement_id, const std::vector<std::filesystem::path>& captures,
                            const std::filesystem::path& destination, const runner::ProcessFile& process,
                            const std::optional<session_windows::Windows>& windows, const runner::RunOptions& run);

/// At most 4,294,967,295.
std::uint32_t capped_count(std::size_t count);

}  // namespace imaging::ingest::import_steps
