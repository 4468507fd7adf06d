#pragma once
// The bridge configuration file "edit-bridge-config.json" in the application
// data folder: what the editor plug-in learns about the outbox and inbox
// roots, the engagements, the photographer and the telemetry endpoint. Each
// sync replaces the whole file; the photographer id and the endpoint survive
// syncs that do not give them.
#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"

namespace imaging::edit_bridge::config {

inline constexpr std::string_view k_config_file = "edit-bridge-config.json";
inline constexpr std::string_view k_config_temp_file = "edit-bridge-config.json.tmp";

/// One engagement of the list the interface sends.
struct EngagementName {
  std::string id;
  std::string name;
};

struct EditBridgeRoots {
  std::string outbox_root;
  std::string inbox_root;
};

/// {"outboxRoot", "inboxRoot"}.
void to_json(nlohmann::ordered_json& out, const EditBridgeRoots& roots);

/// The telemetry endpoint of the service at `api_base_url`: trimmed, one
/// trailing "/" dropped, "/api/telemetry/ingest" appended; none for a blank
/// setting.
std::optional<std::string> telemetry_endpoint(std::string_view api_base_url);

/// Checks both roots (each must lie under its default root or a remembered
/// root of its kind), then, under the process's config write lock, writes
/// the file through its temporary sibling. The photographer id and the
/// endpoint fall back to the old file's values when not given.
base::Result<void, errors::CommandError> sync_edit_bridge_config_inner(
    const lib::AppHandle& app, std::string_view outbox_root, std::string_view inbox_root,
    const std::vector<EngagementName>& engagements, const std::optional<std::string>& photographer_id,
    const std::optional<std::string>& telemetry);

/// The default outbox and inbox roots in the data folder, created when
/// missing.
base::Result<EditBridgeRoots, errors::CommandError> get_default_edit_bridge_roots_blocking(const lib::AppHandle& app);

/// Adds `sync_edit_bridge_config` and `get_default_edit_bridge_roots`.
void register_config_commands(lib::CommandTable& table);

}  // namespace imaging::edit_bridge::config

namespace lib {
/// An object with string members "id" and "name" (others ignored), or the
/// array [id, name].
template <>
struct ArgReader<std::vector<imaging::edit_bridge::config::EngagementName>> {
  static base::Result<std::vector<imaging::edit_bridge::config::EngagementName>, std::string> read(const Json& value);
};
}  // namespace lib
