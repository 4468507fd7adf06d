#pragma once
// The assembler's optional groups file: per kid folder of the export, how
// many faces its photos should show and its sibling-group label.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace tools::manifest_assembler {

inline constexpr std::string_view k_groups_header = "folder,subject_count_min,subject_count_max,sibling_group_id";

struct Subjects {
  std::uint32_t fewest = 1;
  std::uint32_t most = 1;
  std::optional<std::string> sibling_group;
};

/// Folder name (as in the export) to its subjects, in byte order.
using GroupsMap = std::map<std::string, Subjects>;

/// Reads and checks the groups text completely; the message names the line.
base::Result<GroupsMap, std::string> parse_groups_text(std::string_view text);

/// Reads the groups file at `path`.
base::Result<GroupsMap, std::string> read_groups_file(const std::filesystem::path& path);

}  // namespace tools::manifest_assembler
