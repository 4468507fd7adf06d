#pragma once
// Which files under a source folder are captures: one file per exposure, a
// RAW file winning over a rendered file of the same stem in the same folder.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/source_walk.hpp"

namespace imaging::media::scanner {

/// One exposure within a folder: the parent folder and the file stem, both
/// compared byte for byte (no case folding). Empty parts where a path has none.
struct CaptureKey {
  std::string parent;
  std::string stem;
  bool operator==(const CaptureKey&) const = default;
};

struct CaptureKeyHash {
  std::size_t operator()(const CaptureKey& key) const;
};

CaptureKey capture_key(const std::filesystem::path& path);

/// The capture keys of the RAW files seen in one scan.
class CapturePairing {
 public:
  void add(CaptureKey key) { raw_keys_.insert(std::move(key)); }
  /// Adds the key of `path` when its extension is a RAW one.
  void add_if_raw(const std::filesystem::path& path);
  bool contains(const CaptureKey& key) const { return raw_keys_.contains(key); }

  /// True for a RAW file, and for a rendered image without a RAW file of the
  /// same folder and stem; false for hidden names and other extensions.
  bool is_capture(const std::filesystem::path& path) const;

 private:
  std::unordered_set<CaptureKey, CaptureKeyHash> raw_keys_;
};

/// True when the extension is a RAW or rendered one and the name does not
/// begin with '.'.
bool is_image_file(const std::filesystem::path& path);

struct ScannedImages {
  std::vector<std::filesystem::path> paths;
  std::uint64_t total_bytes = 0;
};

/// The captures below `source`, in natural order of their names. Fails only
/// at the root: `DirectoryNotFound` or `PathNotDirectory`.
base::Result<std::vector<std::filesystem::path>, errors::ImagingError> scan_images(const std::filesystem::path& source);

/// `scan_images` with the summed sizes of the captures (unreadable sizes
/// count as 0).
base::Result<ScannedImages, errors::ImagingError> scan_images_with_sizes(const std::filesystem::path& source);

/// The first regular file, in listing order, beside the RAW file `raw_path`
/// that has the same stem and a rendered extension. Never fails.
std::optional<std::filesystem::path> rendered_sibling(const std::filesystem::path& raw_path);

/// The text a path's file name sorts by: the name as UTF-8, or "" when it is
/// missing or not valid UTF-8.
std::string_view natural_sort_name(const std::filesystem::path& path);

/// Stable sort by `natural_compare` of the file names.
void sort_naturally(std::vector<std::filesystem::path>& paths);

}  // namespace imaging::media::scanner
