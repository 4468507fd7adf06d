/*
 * Decides which files below a folder count as captures and puts them in order. scan checks the
 * root, collects image files from the walk, records the keys of the RAW ones in a CapturePairing,
 * then keeps the files that pairing accepts and sorts them. rendered_sibling answers the reverse
 * question for a single RAW file by listing its folder directly. Nothing is cached between calls,
 * so each one reflects the disk as it is read.
 */
#include "imaging/media/scanner.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "base/utf8.hpp"
#include "imaging/media/formats.hpp"
#include "imaging/media/natural_order.hpp"
#include "imaging/media/path_parts.hpp"

namespace imaging::media::scanner {
namespace {

bool is_raw(const std::filesystem::path& path) {
  return formats::has_extension_in(path, formats::RAW_EXTENSIONS);
}

bool is_rendered(const std::filesystem::path& path) {
  return formats::has_extension_in(path, formats::RENDERED_EXTENSIONS);
}

bool has_hidden_name(const std::filesystem::path& path) {
  const auto name = path_parts::file_name(path.native());
  return name && !name->empty() && name->front() == '.';
}

// The root is checked with stat, so a link to a folder is accepted. `sizes` runs parallel to
// `images` and is filled only when `with_sizes` is set; an entry must be added to both or the
// totals go to the wrong files.
base::Result<ScannedImages, errors::ImagingError> scan(const std::filesystem::path& source, bool with_sizes) {
  struct stat info {};
  if (::stat(source.c_str(), &info) != 0)
    return base::fail(errors::ImagingError(errors::ImagingError::DirectoryNotFound{base::display_path(source)}));
  if (!S_ISDIR(info.st_mode))
    return base::fail(errors::ImagingError(errors::ImagingError::PathNotDirectory{base::display_path(source)}));

  std::vector<std::filesystem::path> images;
  std::vector<std::uint64_t> sizes;
  auto walk = walk_source_files(source);
  while (auto file = walk.next()) {
    if (!is_image_file(*file)) continue;
    if (with_sizes) {
      struct stat file_info {};
      sizes.push_back(::lstat(file->c_str(), &file_info) == 0 ? static_cast<std::uint64_t>(file_info.st_size) : 0);
    }
    images.push_back(std::move(*file));
  }

  // Needs its own pass over all files: the walk may list a rendered file before the RAW file that
  // displaces it, so no file can be judged until every RAW key is known.
  CapturePairing pairing;
  for (const auto& image : images) pairing.add_if_raw(image);

  ScannedImages result;
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (!pairing.is_capture(images[i])) continue;
    if (with_sizes) result.total_bytes += sizes[i];
    result.paths.push_back(std::move(images[i]));
  }
  sort_naturally(result.paths);
  return result;
}

}  // namespace

// Mixing in shifted copies of the first hash makes the result depend on which part is the parent
// and which the stem.
std::size_t CaptureKeyHash::operator()(const CaptureKey& key) const {
  const std::size_t a = std::hash<std::string>{}(key.parent);
  const std::size_t b = std::hash<std::string>{}(key.stem);
  return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
}

// The parent is compared as text, so two files pair only when their folder is spelled the same way
// in both paths. Paths from one walk meet this, as they are built from the same root.
CaptureKey capture_key(const std::filesystem::path& path) {
  const auto& text = path.native();
  return CaptureKey{std::string(path_parts::parent(text).value_or("")),
                    std::string(path_parts::stem(text).value_or(""))};
}

void CapturePairing::add_if_raw(const std::filesystem::path& path) {
  if (is_raw(path)) add(capture_key(path));
}

bool CapturePairing::is_capture(const std::filesystem::path& path) const {
  const bool raw = is_raw(path);
  if (!raw && !is_rendered(path)) return false;
  if (has_hidden_name(path)) return false;
  if (raw) return true;
  return !contains(capture_key(path));
}

bool is_image_file(const std::filesystem::path& path) {
  return (is_raw(path) || is_rendered(path)) && !has_hidden_name(path);
}

base::Result<std::vector<std::filesystem::path>, errors::ImagingError> scan_images(const std::filesystem::path& source) {
  auto scanned = scan(source, false);
  if (!scanned) return base::fail(std::move(scanned).error());
  return std::move(scanned.value().paths);
}

base::Result<ScannedImages, errors::ImagingError> scan_images_with_sizes(const std::filesystem::path& source) {
  return scan(source, true);
}

std::optional<std::filesystem::path> rendered_sibling(const std::filesystem::path& raw_path) {
  const auto& text = raw_path.native();
  const auto stem = path_parts::stem(text);
  const auto parent = path_parts::parent(text);
  // A bare file name has no folder to list and gives no result; the current directory is not
  // searched.
  if (!is_raw(raw_path) || !stem || !parent || parent->empty()) return std::nullopt;
  const std::filesystem::path folder{std::string(*parent)};
  DIR* listing = ::opendir(folder.c_str());
  if (listing == nullptr) return std::nullopt;
  std::optional<std::filesystem::path> found;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (path_parts::stem(name) != *stem) continue;
    auto candidate = folder / std::string(name);
    if (!is_rendered(candidate)) continue;
    unsigned char type = entry->d_type;
    // Some file systems do not report a type in the listing. lstat then settles it without
    // following links, so a link is turned down either way.
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (::lstat(candidate.c_str(), &info) != 0) continue;
      type = S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type != DT_REG) continue;
    found = std::move(candidate);
    // Leaves the loop rather than the function, so that the listing is closed on this path too.
    break;
  }
  ::closedir(listing);
  return found;
}

// The returned view points into `path` and is valid only while that path lives unchanged.
std::string_view natural_sort_name(const std::filesystem::path& path) {
  const auto name = path_parts::file_name(path.native());
  if (!name || !base::is_valid_utf8(*name)) return {};
  return *name;
}

void sort_naturally(std::vector<std::filesystem::path>& paths) {
  std::vector<std::size_t> order(paths.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorting indices leaves the paths in place while the comparator holds views into them; they are
  // moved only afterwards. Names that compare equal keep their input order, which includes names
  // that are not valid UTF-8, since these all sort as empty text.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return natural_compare(natural_sort_name(paths[a]), natural_sort_name(paths[b])) < 0;
  });
  std::vector<std::filesystem::path> sorted;
  sorted.reserve(paths.size());
  for (const auto i : order) sorted.push_back(std::move(paths[i]));
  paths = std::move(sorted);
}

}  // namespace imaging::media::scanner
