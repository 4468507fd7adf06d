/*
 * Provides the stages that surround the per-file work of an import. Locks kept in the
 * application's state make imports of one engagement wait for each other, while other engagements
 * go on. The central stage clears the cancel flag, runs the files, adds photos left over from
 * earlier imports and sends them all to bucketing, then merges both outcomes into one result.
 * Smaller helpers prepare folders and the manifest, turn lower-level errors into ImagingError and
 * choose default services.
 */
#include "imaging/ingest/import_steps.hpp"

#include <nlohmann/json.hpp>

#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "cache/session_path.hpp"
#include "command_kit/manifest_policy.hpp"
#include "imaging/bucketing/pass.hpp"
#include "imaging/media/tmp_files.hpp"
#include "logging/log.hpp"
#include "lib/events.hpp"
#include "platform/raw_renderer.hpp"

namespace imaging::ingest::import_steps {
namespace {

using errors::ImagingError;
constexpr const char* k_target = "imaging::ingest";

// The engagements with an import running or waiting, each with its lock.
struct EngagementImportLocks {
  std::mutex mutex;
  // Entries are never erased: removing one could destroy a mutex that a returned unique_lock still
  // refers to.
  std::unordered_map<std::string, std::shared_ptr<std::mutex>> locks;
};

std::shared_ptr<EngagementImportLocks> import_locks(const lib::AppHandle& app) {
  if (auto existing = app.try_state<EngagementImportLocks>()) return existing;
  (void)app.manage(std::make_shared<EngagementImportLocks>());
  // Reads back what the application holds instead of returning the object just made, because
  // another thread may have registered one in between. Two registries would mean two separate
  // locks for one engagement.
  return app.try_state<EngagementImportLocks>();
}

// The photos this import inserted, then those an earlier import recorded but
// never bucketed because it ended before its pass: bucketed now, they end as
// an uninterrupted import would have left them.
std::vector<std::string> with_never_bucketed(const cache::manifest::Manifest& manifest, std::string_view engagement_id,
                                             const std::vector<std::string>& inserted) {
  std::vector<std::string> ids = inserted;
  auto pending = bucketing::never_bucketed_photo_ids(manifest, engagement_id);
  // A failed listing costs only the older photos; those of this import still go to bucketing.
  if (!pending) {
    LF_WARN(k_target, "photos left unbucketed by an earlier import could not be listed: " + pending.error().message());
    return ids;
  }
  // Photos of this import can also be listed as never bucketed, so they are filtered out: inserted
  // a, b and pending b, c give a, b, c.
  const std::unordered_set<std::string> seen(inserted.begin(), inserted.end());
  for (auto& id : pending.value())
    if (!seen.contains(id)) ids.push_back(std::move(id));
  return ids;
}

}  // namespace

std::unique_lock<std::mutex> lock_engagement(const lib::AppHandle& app, std::string_view engagement_id) {
  auto registry = import_locks(app);
  std::shared_ptr<std::mutex> lock;
  {
    // Covers only the lookup. Holding it during the wait on the engagement's own mutex would block
    // imports of every other engagement too.
    std::lock_guard guard(registry->mutex);
    auto& slot = registry->locks[std::string(engagement_id)];
    // operator[] creates a null pointer for an id seen for the first time; later imports find the
    // mutex made here.
    if (!slot) slot = std::make_shared<std::mutex>();
    lock = slot;
  }
  // The registry keeps every engagement's mutex alive, so the lock outlives
  // this shared pointer.
  return std::unique_lock<std::mutex>(*lock);
}

base::Result<void, ImagingError> check_engagement_id(std::string_view engagement_id) {
  if (cache::session_path::is_valid_engagement_id(engagement_id)) return {};
  return base::fail(ImagingError(errors::ManifestError(errors::ManifestError::InvalidEngagementId{})));
}

base::Result<void, ImagingError> create_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return base::fail(ImagingError(base::IoError::from_code(ec)));
  return {};
}

void remove_derivative_leftovers(const std::filesystem::path& thumbnails, const std::filesystem::path& previews) {
  media::remove_stale_temporaries(thumbnails);
  media::remove_stale_temporaries(previews);
}

base::Result<cache::manifest::Manifest, ImagingError> open_manifest(const std::filesystem::path& data_dir,
                                                                   std::string_view engagement_id) {
  auto opened = command_kit::open_session_manifest<void>(data_dir, engagement_id,
                                                         command_kit::MissingManifest<void>::create_session_dir());
  if (!opened) return base::fail(ImagingError(std::move(opened).error()));
  auto session = std::move(opened).value();
  // Alternative 0 holds the open manifest. Any other becomes an error here, so the std::get below
  // cannot throw.
  if (session.index() != 0)
    return base::fail(ImagingError(errors::ManifestError(errors::ManifestError::SessionMissing{std::string(engagement_id)})));
  return std::move(std::get<0>(session));
}

variants::SourceDecoding decoding_of(const lib::AppHandle& app) {
  return variants::source_decoding(app.try_state<platform::RawRenderer>().get());
}

std::uint32_t capped_count(std::size_t count) {
  constexpr std::size_t k_max = std::numeric_limits<std::uint32_t>::max();
  // Without the cap the cast would wrap: 4,294,967,296 files would be reported as 0.
  return static_cast<std::uint32_t>(count > k_max ? k_max : count);
}

disk_space::VolumeProbe volume_probe_of(const lib::AppHandle& app, const ImportServices& services) {
  // An empty std::function tests false, so default-constructed services lead to the application's
  // own probe.
  return services.probe ? services.probe : disk_space::system_volume_probe(app);
}

IngestResult run_and_bucket(const lib::AppHandle& app, const cache::manifest::Manifest& manifest,
                            std::string_view engagement_id, const std::vector<std::filesystem::path>& captures,
                            const std::filesystem::path& destination, const runner::ProcessFile& process,
                            const std::optional<session_windows::Windows>& windows, const runner::RunOptions& run) {
  auto& state = app.app_state();
  // Must come before the run, or a cancel left from an earlier import would stop this one. Call
  // this with the engagement's lock held, since a reset during another import would wipe out that
  // import's cancel request.
  state.reset_cancel(engagement_id);
  const auto cancel = state.cancel_flag_for(engagement_id);
  lib::AppEventSink<lib::Event::IngestProgress> sink(app);
  auto tally = runner::run_parallel_ingest(sink, *cancel, manifest, captures, destination, process, run);
  lib::AppEventSink<lib::Event::BucketProgress> bucket_sink(app);
  // Nothing returns early after the run, so photos inserted before a cancel or a failed file still
  // go to bucketing.
  const auto to_bucket = with_never_bucketed(manifest, engagement_id, tally.inserted);
  auto bucketing =
      session_windows::post_ingest_persist_and_bucket(manifest, engagement_id, windows, to_bucket, bucket_sink);
  // The tally is moved only now because its inserted ids were still needed above.
  return to_result(std::move(tally), bucketing);
}

}  // namespace imaging::ingest::import_steps
