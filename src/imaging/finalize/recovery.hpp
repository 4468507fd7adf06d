#pragma once
// Interrupted culls: an engagement left finalizing without an outcome (the
// application quit or crashed mid-cull) is resumed, at most three times,
// then marked failed. Also the photographer's retry and reset of a cull.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/command_error.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "runtime/task.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::finalize {

inline constexpr std::int64_t k_max_recovery_attempts = 3;

struct EngagementLifecycle {
  cache::manifest::EngagementStateKind state = cache::manifest::EngagementStateKind::Collecting;
  std::optional<std::string> cull_reviewed_at;
};

/// {"state": ..., "cullReviewedAt": ... or null}.
void to_json(nlohmann::ordered_json& out, const EngagementLifecycle& lifecycle);

/// Starts the cull of an interrupted engagement again (or, once the attempts
/// are spent, stores a failed outcome). Does nothing for any other
/// engagement, or when a cull of it already runs here. Logs its failures.
runtime::Task<void> ensure_cull_running(lib::AppHandle app, std::string engagement_id);

/// `ensure_cull_running` for every engagement with a manifest, one after the
/// other; run once by the start-up task.
runtime::Task<void> reconcile_orphaned_culls(lib::AppHandle app);

/// The engagement folders under `sessions` that hold a "manifest.sqlite"
/// and whose names are valid engagement ids, in listing order.
std::vector<std::string> scan_session_ids(const std::filesystem::path& sessions);

base::Result<EngagementLifecycle, errors::CommandError> lifecycle_from_manifest(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id);

/// A finalizing engagement's outcome and counter cleared.
base::Result<void, errors::CommandError> retry_cull_work(const cache::manifest::Manifest& manifest,
                                                         std::string_view engagement_id);

/// Adds `get_engagement_lifecycle`, `retry_cull` and `reset_cull_state`.
void register_recovery_commands(lib::CommandTable& table);

}  // namespace imaging::finalize
