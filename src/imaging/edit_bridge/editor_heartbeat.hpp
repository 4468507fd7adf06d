#pragma once
// The heartbeat the editor plug-in keeps in the outbox root
// (".lumenfold-heartbeat.json"): read as written, with no rule of ours on how
// old it may be.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace imaging::edit_bridge::editor_liveness {

inline constexpr std::string_view k_heartbeat_file = ".lumenfold-heartbeat.json";

struct EditorHeartbeat {
  std::int64_t ts = 0;  // seconds since the Unix epoch, as the plug-in wrote it
  std::int64_t generation = 0;
  std::int64_t ticks = 0;
  std::int64_t imports = 0;
  std::optional<std::string> plugin_version;
};

/// {"ts", "generation", "ticks", "imports", "pluginVersion"} in that order;
/// pluginVersion is null when absent.
void to_json(nlohmann::ordered_json& out, const EditorHeartbeat& heartbeat);

/// The heartbeat in `text`, or none when the text is not exactly one JSON
/// object (duplicate keys refused), lacks "ts", or holds a listed key whose
/// value is not a signed 64-bit integer (pluginVersion: text or null).
/// Other keys are ignored; absent counters are 0.
std::optional<EditorHeartbeat> parse_editor_heartbeat(std::string_view text);

/// The heartbeat in the outbox root `outbox_root`, which must lie under the
/// default outbox root of `data_dir` (created when missing) or a remembered
/// outbox root; none when the root is refused or the file is missing,
/// larger than a heartbeat can be, or unreadable.
std::optional<EditorHeartbeat> read_editor_heartbeat_blocking(const std::filesystem::path& data_dir,
                                                              std::string_view outbox_root);

}  // namespace imaging::edit_bridge::editor_liveness
