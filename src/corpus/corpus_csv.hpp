#pragma once
// A corpus's manifest.csv: one line per photo with its kid, keeper flag,
// capture time and expected face count. Nine comma-separated fields, no
// quoting; the reader keeps six of them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace corpus {

/// The first line of every manifest.csv.
inline constexpr std::string_view k_corpus_csv_header =
    "original_filename,new_path,kid_id,photo_idx,keep_flag,capture_time,subject_count_min,subject_count_max,"
    "sibling_group_id";
inline constexpr std::size_t k_corpus_csv_columns = 9;

/// One photo of a corpus.
struct CorpusRow {
  std::string new_path;      // relative to the corpus directory: kid folder "/" photo file
  std::string kid_id;        // the kid's folder name
  bool keep_flag = false;    // a hand-picked keeper
  std::string capture_time;  // as written in the file
  std::uint32_t subject_count_max = 0;
  std::optional<std::string> sibling_group_id;  // none for an empty field

  bool operator==(const CorpusRow&) const = default;
};

/// The rows of the manifest file at `path`, in file order, or the message of
/// the first fault (no rows then). Blank lines are skipped but counted in the
/// line numbers of messages.
base::Result<std::vector<CorpusRow>, std::string> parse_corpus_csv(const std::filesystem::path& path);

/// The same over text already read.
base::Result<std::vector<CorpusRow>, std::string> parse_corpus_csv_text(std::string_view text);

}  // namespace corpus
