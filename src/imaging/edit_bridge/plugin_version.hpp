#pragma once
// The plug-in's version as its "Info.lua" declares it: a table
// VERSION = { major = 1, minor = 2, revision = 3 }, found by a plain text
// scan (the file is never run).
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace imaging::edit_bridge {

struct PluginVersion {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t revision = 0;

  auto operator<=>(const PluginVersion&) const = default;
};

/// "major.minor.revision" in decimal without leading zeros.
std::string version_text(const PluginVersion& version);

/// The value of `name = digits` in a table's text: the first occurrence of
/// the name (a plain substring) followed, after white space, by "=" and a
/// run of ASCII digits worth at most 4,294,967,295; unusable occurrences are
/// passed over.
std::optional<std::uint32_t> read_field(std::string_view table, std::string_view name);

/// The version of the first "VERSION = {" table in `text` (UTF-8), whose
/// text runs to the first "}" after it; none when there is no such table or
/// it lacks major, minor or revision.
std::optional<PluginVersion> parse_info_lua_version(std::string_view text);

}  // namespace imaging::edit_bridge
