/*
 * Reads a small JSON status file from the outbox root into a struct, and turns such a struct back
 * into JSON. Reading goes from resolving the root, through a size-limited file read, to
 * parse_editor_heartbeat; the first step that fails ends it with an empty result, so a caller
 * cannot tell a missing file from a malformed one. Nothing is kept between calls.
 */
#include "imaging/edit_bridge/editor_heartbeat.hpp"

#include <limits>
#include <nlohmann/json.hpp>

#include "base/strict_json.hpp"
#include "commands/configured_roots.hpp"
#include "imaging/edit_bridge/text_file.hpp"

namespace imaging::edit_bridge::editor_liveness {
namespace {

namespace roots = commands::configured_roots;

// A heartbeat is a few dozen bytes; anything near this is not one.
constexpr std::size_t k_max_heartbeat_bytes = 64 * 1024;

// The JSON reader keeps integers above the signed range as unsigned and
// fractions as floating point: both are refused.
std::optional<std::int64_t> signed_integer(const nlohmann::json& value) {
  // is_number_integer() is also true for unsigned values, so they are excluded here; otherwise
  // 9223372036854775808 would be converted without a range check.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() &&
      value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  return std::nullopt;
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const EditorHeartbeat& heartbeat) {
  // An ordered object keeps insertion order, so the order of these assignments is the order of the
  // output.
  out = nlohmann::ordered_json::object();
  out["ts"] = heartbeat.ts;
  out["generation"] = heartbeat.generation;
  out["ticks"] = heartbeat.ticks;
  out["imports"] = heartbeat.imports;
  out["pluginVersion"] = heartbeat.plugin_version ? nlohmann::ordered_json(*heartbeat.plugin_version) : nullptr;
}

std::optional<EditorHeartbeat> parse_editor_heartbeat(std::string_view text) {
  const auto parsed = base::parse_strict_json(text);
  if (!parsed || !parsed.value().is_object()) return std::nullopt;
  const auto& document = parsed.value();
  EditorHeartbeat heartbeat;
  const auto ts = document.find("ts");
  if (ts == document.end()) return std::nullopt;
  const auto stamp = signed_integer(*ts);
  if (!stamp) return std::nullopt;
  heartbeat.ts = *stamp;
  // The pointers lead into `heartbeat`, so the loop fills it in place. A missing key keeps the
  // field's 0, but a present key with a bad value, such as "ticks": 1.5, rejects the whole
  // heartbeat.
  for (auto [key, field] : {std::pair{"generation", &heartbeat.generation}, std::pair{"ticks", &heartbeat.ticks},
                            std::pair{"imports", &heartbeat.imports}}) {
    const auto found = document.find(key);
    if (found == document.end()) continue;
    const auto number = signed_integer(*found);
    if (!number) return std::nullopt;
    *field = *number;
  }
  if (const auto version = document.find("pluginVersion"); version != document.end()) {
    // Null and a missing key both leave plugin_version empty; a number or an object rejects the
    // heartbeat.
    if (version->is_string()) {
      heartbeat.plugin_version = version->get<std::string>();
    } else if (!version->is_null()) {
      return std::nullopt;
    }
  }
  return heartbeat;
}

std::optional<EditorHeartbeat> read_editor_heartbeat_blocking(const std::filesystem::path& data_dir,
                                                              std::string_view outbox_root) {
  const auto root = roots::resolve_root_at(data_dir, roots::ConfiguredRootKind::EditorOutbox, outbox_root);
  if (!root) return std::nullopt;
  // The path is built from the resolved root, not from the caller's text.
  const auto text = read_text_file(root.value() / k_heartbeat_file, k_max_heartbeat_bytes);
  if (!text) return std::nullopt;
  return parse_editor_heartbeat(text.value());
}

}  // namespace imaging::edit_bridge::editor_liveness
