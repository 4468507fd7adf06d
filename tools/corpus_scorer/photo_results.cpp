/*
 * Joins the decisions of a cull with the corpus's kid ids and keeper flags, then sets two such
 * results side by side as CSV and writes them to disk. to_photo_results makes the records for one
 * profile; write_csv takes two sets, builds the whole text in memory with comparison_csv and only
 * then opens the file. Photos are matched by id through temporary maps whose keys and pointers
 * borrow from the input vectors, so those must stay unchanged while a map is in use.
 */
#include "tools/corpus_scorer/photo_results.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <unordered_map>
#include <utility>

#include "base/io_error.hpp"
#include "base/utf8.hpp"

namespace tools::corpus_scorer {
namespace {

using cache::manifest::CullDecision;

// Six decimals, or an empty field when the photo has no score, which keeps it apart from a score
// of 0.000000.
std::string score_field(const std::optional<double>& score) {
  return score ? fmt::format("{:.6f}", *score) : std::string();
}

std::unordered_map<std::string_view, const PhotoResult*> index_by_id(const std::vector<PhotoResult>& results) {
  std::unordered_map<std::string_view, const PhotoResult*> index;
  for (const auto& result : results) index[result.photo_id] = &result;
  return index;
}

base::Result<void, std::string> write_all(const std::filesystem::path& path, const std::string& text) {
  const auto failed = [&](int error) {
    return base::fail("write " + base::display_path(path) + ": " + base::IoError::from_errno(error).message());
  };
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return failed(errno);
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so each round goes on from `done`; a call interrupted
    // by a signal is simply repeated.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved before close, which may set errno itself.
      const int error = errno;
      ::close(fd);
      return failed(error);
    }
    done += static_cast<std::size_t>(n);
  }
  // close can report a write error that came late, so its result counts too.
  if (::close(fd) != 0) return failed(errno);
  return {};
}

}  // namespace

std::string_view decision_word(CullDecision decision) {
  switch (decision) {
    case CullDecision::Pending: return "pending";
    case CullDecision::Kept: return "kept";
    case CullDecision::Rejected: return "rejected";
    case CullDecision::Undecided: return "undecided";
  }
  return "pending";
}

std::vector<PhotoResult> to_photo_results(const std::vector<cache::manifest::PhotoRow>& rows,
                                          const std::vector<corpus::CorpusRow>& corpus_rows) {
  std::unordered_map<std::string_view, const corpus::CorpusRow*> by_path;
  for (const auto& row : corpus_rows) by_path[row.new_path] = &row;
  std::vector<PhotoResult> results;
  results.reserve(rows.size());
  for (const auto& row : rows) {
    // The kid and flag set here stand when the corpus has no row for the photo.
    PhotoResult result{row.cull_score, row.id, "unknown", false, row.cull_decision};
    if (const auto found = by_path.find(row.id); found != by_path.end()) {
      result.kid_id = found->second->kid_id;
      result.keep_flag = found->second->keep_flag;
    }
    results.push_back(std::move(result));
  }
  return results;
}

std::string comparison_csv(const std::vector<PhotoResult>& a, const std::vector<PhotoResult>& b) {
  const auto b_by_id = index_by_id(b);
  std::string text = "photo_id,kid_id,keep_flag,score_a,decision_a,score_b,decision_b,flipped\n";
  for (const auto& result : a) {
    const auto found = b_by_id.find(result.photo_id);
    const PhotoResult* other = found == b_by_id.end() ? nullptr : found->second;
    // A photo missing from B is not a flip. Any other difference is, pending included, whereas
    // count_flips counts a pair with a pending side as unchanged.
    const bool flipped = other != nullptr && other->decision != result.decision;
    fmt::format_to(std::back_inserter(text), "{},{},{},{},{},{},{},{}\n", result.photo_id, result.kid_id,
                   result.keep_flag ? "1" : "0", score_field(result.score), decision_word(result.decision),
                   other != nullptr ? score_field(other->score) : std::string(),
                   other != nullptr ? decision_word(other->decision) : std::string_view("missing"),
                   flipped ? "1" : "0");
  }
  return text;
}

base::Result<std::size_t, std::string> write_csv(const std::filesystem::path& path, const std::vector<PhotoResult>& a,
                                                 const std::vector<PhotoResult>& b) {
  auto written = write_all(path, comparison_csv(a, b));
  if (!written) return base::fail(std::move(written).error());
  return a.size();
}

}  // namespace tools::corpus_scorer
