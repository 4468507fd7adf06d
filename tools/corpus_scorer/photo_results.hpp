#pragma once
// One profile's verdicts over the corpus, joined with the corpus's own
// keeper flags, and the CSV that sets two profiles' verdicts side by side.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "corpus/corpus_csv.hpp"

namespace tools::corpus_scorer {

struct PhotoResult {
  std::optional<double> score;
  std::string photo_id;  // the corpus row's new_path
  std::string kid_id;    // "unknown" when no corpus row has the photo
  bool keep_flag = false;
  cache::manifest::CullDecision decision = cache::manifest::CullDecision::Pending;
};

/// The scratch cull's rows, in their order, with the kid and keeper flag of
/// the corpus row of the same path (the last such row wins).
std::vector<PhotoResult> to_photo_results(const std::vector<cache::manifest::PhotoRow>& rows,
                                          const std::vector<corpus::CorpusRow>& corpus_rows);

/// "pending", "kept", "rejected" or "undecided".
std::string_view decision_word(cache::manifest::CullDecision decision);

/// The header and one line per result of A, B's result of the same photo
/// beside it ("missing" when B has none).
std::string comparison_csv(const std::vector<PhotoResult>& a, const std::vector<PhotoResult>& b);

/// Writes `comparison_csv` at `path` (created or replaced) and returns its
/// number of data lines, or "write <path>: <reason>".
base::Result<std::size_t, std::string> write_csv(const std::filesystem::path& path, const std::vector<PhotoResult>& a,
                                                 const std::vector<PhotoResult>& b);

}  // namespace tools::corpus_scorer
