/*
 * Turns an export folder into a numbered corpus plan and its manifest text, without changing any
 * file. scan_source collects the photos of the sub-folders into a ScanMap, plan_corpus orders and
 * names them and adds the group settings, and render_manifest writes the finished plan as rows.
 * Numbers and new names are fixed in plan_corpus, so the copied files and the manifest can both be
 * taken from the same plan. The first error ends the scan or the plan, and no partial result is
 * returned.
 */
#include "tools/manifest_assembler/corpus_plan.hpp"

#include <algorithm>
#include <system_error>

#include "base/utf8.hpp"
#include "corpus/corpus_csv.hpp"
#include "imaging/media/formats.hpp"
#include "imaging/media/raw_decode/raw_metadata.hpp"

namespace tools::manifest_assembler {
namespace fs = std::filesystem;
namespace {

// The width is a minimum: 7 at width 3 gives "007", while 1234 stays "1234". Longer numbers keep
// their digits, so names remain distinct, but they no longer sort as text in number order.
std::string zero_filled(std::uint64_t value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

bool is_jpeg_file(const fs::path& path) {
  std::error_code error;
  // The error is dropped on purpose of the test: an entry whose type cannot be determined counts
  // as no JPEG and is skipped.
  if (!fs::is_regular_file(path, error)) return false;
  return imaging::media::formats::has_extension_in(path, imaging::media::formats::JPEG_EXTENSIONS);
}

base::Result<std::vector<SourcePhoto>, std::string> scan_kid_folder(const fs::path& folder) {
  const std::string shown = base::display_path(folder);
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return base::fail("read " + shown + ": " + error.message());
  std::vector<SourcePhoto> photos;
  // A failed increment turns the iterator into the end iterator, so the loop stops as if the
  // listing were complete. The check of error after the loop tells the two apart.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    const fs::path path = it->path();
    if (!is_jpeg_file(path)) continue;
    const auto metadata = imaging::media::raw_decode::extract_jpeg_metadata(path);
    if (!metadata) return base::fail("read EXIF of " + base::display_path(path) + ": " + metadata.error().message());
    // The capture time decides the photo's number in plan_corpus, so one photo without it stops
    // the scan instead of being left out.
    if (!metadata.value().capture_time)
      return base::fail(base::display_path(path) + " has no EXIF DateTimeOriginal; export with metadata included");
    auto name = file_name(path);
    if (!name) return base::fail(name.error());
    photos.push_back(SourcePhoto{path, std::move(name).value(), *metadata.value().capture_time});
  }
  if (error) return base::fail("read " + shown + " entry: " + error.message());
  return photos;
}

}  // namespace

base::Result<std::string, std::string> file_name(const fs::path& path) {
  const std::string name = path.filename().string();
  // A path that ends in a separator has an empty file name and is refused here, so callers may
  // rely on at least one character.
  if (name.empty() || !base::is_valid_utf8(name)) return base::fail(base::display_path(path) + " has no UTF-8 file name");
  return name;
}

base::Result<ScanMap, std::string> scan_source(const fs::path& source) {
  std::error_code error;
  fs::directory_iterator it(source, error);
  if (error) return base::fail("read --source (" + base::display_path(source) + "): " + error.message());
  ScanMap scan;
  for (; it != fs::directory_iterator(); it.increment(error)) {
    const fs::path path = it->path();
    std::error_code kind_error;
    // Loose files beside the kid folders are skipped, and so is an entry whose type cannot be
    // read, because kind_error is not examined.
    if (!fs::is_directory(path, kind_error)) continue;
    auto name = file_name(path);
    if (!name) return base::fail(name.error());
    // Hidden folders are passed over. front() is valid because file_name refuses an empty name.
    if (name.value().front() == '.') continue;
    auto photos = scan_kid_folder(path);
    if (!photos) return base::fail(photos.error());
    scan[name.value()] = std::move(photos).value();
  }
  if (error) return base::fail("read --source entry: " + error.message());
  return scan;
}

bool is_keeper_name(std::string_view name) {
  const auto dot = name.rfind('.');
  // Only the last extension is cut off: "IMG_7-KEEP.JPG" becomes "img_7-keep" and matches, while
  // "IMG_7-keep.edit.jpg" leaves "img_7-keep.edit" and does not.
  std::string stem(dot == std::string_view::npos ? name : name.substr(0, dot));
  for (char& c : stem)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return stem.ends_with("-keep") || stem.ends_with("_keep");
}

base::Result<std::vector<PlannedKid>, std::string> plan_corpus(const ScanMap& scan, const GroupsMap& groups) {
  std::vector<PlannedKid> kids;
  for (const auto& [folder, photos] : scan) {
    // Empty folders are skipped before a number is taken, so the numbering has no gaps: with Ana,
    // an empty Ben and Cy, Cy becomes kid_02.
    if (photos.empty()) continue;
    PlannedKid kid;
    kid.kid_folder = "kid_" + zero_filled(kids.size() + 1, 2);
    kid.source_folder = folder;
    std::vector<SourcePhoto> ordered = photos;
    // The timestamps have a fixed-width layout from year to second, so comparing them as text
    // gives time order. Photos from the same second fall back to the bytes of their file names,
    // where "IMG_10" comes before "IMG_9". The result does not depend on the order in which the
    // directory was listed.
    std::stable_sort(ordered.begin(), ordered.end(), [](const SourcePhoto& a, const SourcePhoto& b) {
      if (a.capture_time != b.capture_time) return a.capture_time < b.capture_time;
      return a.file_name < b.file_name;
    });
    std::uint64_t number = 0;
    for (auto& photo : ordered) {
      ++number;
      // render_manifest joins its columns with bare commas and no quoting, so a comma in the name
      // would shift the later columns.
      if (photo.file_name.find(',') != std::string::npos)
        return base::fail(base::display_path(photo.path) + " has a comma in its name; rename it and re-run");
      PlannedPhoto planned;
      planned.keeper = is_keeper_name(photo.file_name);
      planned.number = number;
      // The third photo of the first kid becomes "kid_01/photo_003-keep.jpg" if it is a keeper.
      // The extension is written as ".jpg" whatever the source file used.
      planned.new_path =
          kid.kid_folder + "/photo_" + zero_filled(number, 3) + (planned.keeper ? "-keep" : "") + ".jpg";
      // The move comes last because the keeper test and the comma check still read the photo's
      // name. It empties the local copy, not the caller's scan.
      planned.source = std::move(photo);
      kid.photos.push_back(std::move(planned));
    }
    // A folder without a groups entry keeps the defaults of PlannedKid: one face at least and at
    // most, and no sibling group.
    if (const auto found = groups.find(folder); found != groups.end()) {
      kid.fewest = found->second.fewest;
      kid.most = found->second.most;
      kid.sibling_group = found->second.sibling_group;
    }
    kids.push_back(std::move(kid));
  }
  return kids;
}

std::string render_manifest(const std::vector<PlannedKid>& kids) {
  std::string text(corpus::k_corpus_csv_header);
  text += '\n';
  for (const auto& kid : kids) {
    for (const auto& photo : kid.photos) {
      // The fields must stay in the column order of the header. A kid without a sibling group
      // leaves the ninth field empty, so its rows end in a comma.
      text += photo.source.file_name + ',' + photo.new_path + ',' + kid.kid_folder + ',' +
              std::to_string(photo.number) + ',' + (photo.keeper ? "1" : "0") + ',' + photo.source.capture_time +
              ',' + std::to_string(kid.fewest) + ',' + std::to_string(kid.most) + ',' +
              kid.sibling_group.value_or("") + '\n';
    }
  }
  return text;
}

}  // namespace tools::manifest_assembler
