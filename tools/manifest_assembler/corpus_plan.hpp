#pragma once
// From an export folder of sorted JPEGs to the planned corpus: which kid
// folder and photo name each photo gets, and the manifest text.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "tools/manifest_assembler/groups_file.hpp"

namespace tools::manifest_assembler {

struct SourcePhoto {
  std::filesystem::path path;
  std::string file_name;     // UTF-8
  std::string capture_time;  // "%Y-%m-%dT%H:%M:%SZ" from its EXIF
};

/// Source folder name to its photos in listing order; folders without
/// photos are present with an empty list.
using ScanMap = std::map<std::string, std::vector<SourcePhoto>>;

struct PlannedPhoto {
  SourcePhoto source;
  std::string new_path;  // kid folder "/" photo file
  std::uint64_t number = 0;
  bool keeper = false;
};

struct PlannedKid {
  std::string kid_folder;     // "kid_01", ...
  std::string source_folder;
  std::vector<PlannedPhoto> photos;
  std::optional<std::string> sibling_group;
  std::uint32_t fewest = 1;
  std::uint32_t most = 1;
};

/// `path`'s file name as UTF-8, or "{path} has no UTF-8 file name".
base::Result<std::string, std::string> file_name(const std::filesystem::path& path);

/// Lists the kid folders of `source` and reads each JPEG's capture time.
base::Result<ScanMap, std::string> scan_source(const std::filesystem::path& source);

/// True when the file name marks a hand-picked keeper: its part before the
/// last "." ends in "-keep" or "_keep", ASCII case ignored.
bool is_keeper_name(std::string_view file_name);

/// Numbers the kids with photos in folder-name byte order and their photos by
/// capture time, then file name.
base::Result<std::vector<PlannedKid>, std::string> plan_corpus(const ScanMap& scan, const GroupsMap& groups);

/// The manifest.csv text of the planned corpus.
std::string render_manifest(const std::vector<PlannedKid>& kids);

}  // namespace tools::manifest_assembler
