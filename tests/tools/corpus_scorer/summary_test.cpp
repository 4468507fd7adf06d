/*
 * Checks how the scorer joins photo rows with the corpus and reports two profiles' decisions, as a
 * CSV and as a printed summary. Each test builds its rows in memory, and the reports are compared
 * with their complete expected text, so a change in wording, spacing or order fails here too. Only
 * the file-writing test touches the disk, in a temporary directory of its own.
 */
#include "tools/corpus_scorer/summary.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"
#include "tools/corpus_scorer/photo_results.hpp"

namespace tools::corpus_scorer {
namespace {

using cache::manifest::CullDecision;
using enum cache::manifest::CullDecision;

// Takes the score last so that a row can leave it out and get 0.5; `std::nullopt` stands for a
// photo without a score. The braces fill `PhotoResult` by position, score first, so they depend on
// the order of its members.
PhotoResult result(std::string id, std::string kid, bool flag, CullDecision decision,
                   std::optional<double> score = 0.5) {
  return PhotoResult{score, std::move(id), std::move(kid), flag, decision};
}

TEST(CorpusScorerResults, JoinCorpusRowsByPathLastRowWins) {
  cache::manifest::PhotoRow known;
  known.id = "kid_01/photo_001-keep.jpg";
  known.cull_score = 0.75;
  known.cull_decision = Kept;
  // Copies the known row and changes its id to one that no corpus row has.
  cache::manifest::PhotoRow stranger = known;
  stranger.id = "elsewhere.jpg";
  stranger.cull_score.reset();
  std::vector<corpus::CorpusRow> corpus_rows(2);
  // Both corpus rows claim the same photo: `kid_09` would appear below if the first one won.
  corpus_rows[0].new_path = corpus_rows[1].new_path = known.id;
  corpus_rows[0].kid_id = "kid_09";
  corpus_rows[1].kid_id = "kid_01";
  corpus_rows[1].keep_flag = true;

  const auto results = to_photo_results({known, stranger}, corpus_rows);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].kid_id, "kid_01");
  EXPECT_TRUE(results[0].keep_flag);
  EXPECT_EQ(results[0].score, 0.75);
  // A photo outside the corpus is kept in the results, with the kid `unknown` and no keep flag,
  // and its absent score stays absent.
  EXPECT_EQ(results[1].kid_id, "unknown");
  EXPECT_FALSE(results[1].keep_flag);
  EXPECT_EQ(results[1].score, std::nullopt);
}

// The rows follow A's order and B is looked up by photo id, which is why B is listed in another
// order here. A photo that only B has gets no row.
TEST(CorpusScorerResults, CsvSetsBothProfilesSideBySide) {
  const std::vector<PhotoResult> a = {
      result("k1/p1", "k1", true, Kept, 0.123456789),
      result("k1/p2", "k1", false, Pending, std::nullopt),
      result("k1/p3", "k1", false, Rejected, -0.5),
      result("k2/p1", "k2", false, Undecided),
  };
  const std::vector<PhotoResult> b = {
      result("k1/p3", "k1", false, Rejected, 0.25),
      result("k1/p2", "k1", false, Kept, 1.0),
      result("k1/p1", "k1", true, Undecided, std::nullopt),
      result("only-in-b", "k3", false, Kept),
  };
  // Scores have six decimals, so 0.123456789 becomes 0.123457, and an absent score is an empty
  // field. A change from pending to kept counts as flipped, but a photo missing from B does not:
  // `k2/p1` gets the decision `missing` and a 0.
  EXPECT_EQ(comparison_csv(a, b),
            "photo_id,kid_id,keep_flag,score_a,decision_a,score_b,decision_b,flipped\n"
            "k1/p1,k1,1,0.123457,kept,,undecided,1\n"
            "k1/p2,k1,0,,pending,1.000000,kept,1\n"
            "k1/p3,k1,0,-0.500000,rejected,0.250000,rejected,0\n"
            "k2/p1,k2,0,0.500000,undecided,,missing,0\n");
}

TEST(CorpusScorerResults, CsvWriteReplacesTheFileOrNamesItsFailure) {
  test_support::TempDir dir;
  const auto path = dir.path() / "diff.csv";
  std::ofstream(path) << "stale text that is longer than the new file\n";
  const std::vector<PhotoResult> a = {result("p", "k", false, Kept)};
  auto written = write_csv(path, a, a);
  ASSERT_TRUE(written) << written.error();
  // The returned count covers photos only, not the header line.
  EXPECT_EQ(written.value(), 1u);
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  EXPECT_EQ(text.str(), "photo_id,kid_id,keep_flag,score_a,decision_a,score_b,decision_b,flipped\n"
                        "p,k,0,0.500000,kept,0.500000,kept,0\n");

  // The parent folder does not exist and is not created, so the write fails; the message must
  // carry the path and the system's reason.
  const auto missing = dir.path() / "no-such-folder" / "diff.csv";
  auto failed = write_csv(missing, a, a);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "write " + missing.string() + ": No such file or directory");
}

// Photos 2, 7, 3, 4 and 5 each make one of the listed flips, hence the total of 5. Photo 6 goes
// from pending to kept, which has no line of its own and is not in that total. Photo 8 is missing
// from B.
TEST(CorpusScorerSummary, CountsFlipsPrecisionCoverageAndKeepers) {
  const std::vector<PhotoResult> a = {
      result("1", "kid_02", true, Kept),      result("2", "kid_02", false, Kept),
      result("3", "kid_02", true, Undecided), result("4", "kid_10", false, Rejected),
      result("5", "kid_10", false, Rejected), result("6", "kid_10", false, Pending),
      result("7", "kid_01", true, Kept),      result("8", "kid_03", false, Rejected),
  };
  const std::vector<PhotoResult> b = {
      result("1", "kid_02", true, Kept),      result("2", "kid_02", false, Rejected),
      result("3", "kid_02", true, Kept),      result("4", "kid_10", false, Kept),
      result("5", "kid_10", false, Undecided), result("6", "kid_10", false, Kept),
      result("7", "kid_01", true, Undecided),
  };
  const auto text = summary_text(SummaryInput{"lifestyle (embedded)", "my.toml", a, b, "out.csv", 8});
  // A keeps photos 1, 2 and 7, of which 1 and 7 are flagged: precision 2/3. B keeps 1, 3, 4 and 6,
  // with 1 and 3 flagged: 2/4. Three photos are flagged in all (1, 3 and 7) and each profile keeps
  // two of them, so both coverages are 2/3. Kids are listed by id, and `kid_03` is left out
  // because neither profile keeps a photo of it.
  EXPECT_EQ(text,
            "\n=== corpus_scorer summary ===\n"
            "profile A: lifestyle (embedded)\n"
            "profile B: my.toml\n"
            "\nphotos: 8\n"
            "  flipped K\u2192R:     1    (kept by A, rejected by B)\n"
            "  flipped K\u2192U:     1    (kept by A, undecided by B)\n"
            "  flipped U\u2192K:     1\n"
            "  flipped U\u2192R:     0\n"
            "  flipped R\u2192K:     1    (rejected by A, kept by B)\n"
            "  flipped R\u2192U:     1\n"
            "  unchanged:       2\n"
            "  total flipped:   5\n"
            "\nprecision (Kept \u2229 keep_flag=1 / Kept):\n"
            "  profile A: 66.7% (2/3)\n"
            "  profile B: 50.0% (2/4)\n"
            "\ncoverage (Kept \u2229 keep_flag=1 / total keep_flag=1):\n"
            "  profile A: 66.7% (2/3)\n"
            "  profile B: 66.7% (2/3)\n"
            "\nper-kid keeper counts (kid_id: A \u2192 B):\n"
            "  kid_01: 1 \u2192 0\n"
            "  kid_02: 2 \u2192 2\n"
            "  kid_10: 0 \u2192 2\n"
            "\nCSV written to: out.csv (8 rows)\n");
}

// With no photos both ratios would divide by zero, so they read `n/a` with the reason. The
// headings and zero counts are still printed, and the per-kid list is just empty.
TEST(CorpusScorerSummary, EmptyCorpusSaysNotApplicable) {
  const std::vector<PhotoResult> none;
  EXPECT_EQ(summary_text(SummaryInput{"a", "b", none, none, "x.csv", 0}),
            "\n=== corpus_scorer summary ===\nprofile A: a\nprofile B: b\n\nphotos: 0\n"
            "  flipped K\u2192R:     0    (kept by A, rejected by B)\n"
            "  flipped K\u2192U:     0    (kept by A, undecided by B)\n"
            "  flipped U\u2192K:     0\n  flipped U\u2192R:     0\n"
            "  flipped R\u2192K:     0    (rejected by A, kept by B)\n"
            "  flipped R\u2192U:     0\n  unchanged:       0\n  total flipped:   0\n"
            "\nprecision (Kept \u2229 keep_flag=1 / Kept):\n"
            "  profile A: n/a (no kept photos)\n  profile B: n/a (no kept photos)\n"
            "\ncoverage (Kept \u2229 keep_flag=1 / total keep_flag=1):\n"
            "  profile A: n/a (no flagged photos)\n  profile B: n/a (no flagged photos)\n"
            "\nper-kid keeper counts (kid_id: A \u2192 B):\n"
            "\nCSV written to: x.csv (0 rows)\n");
}

}  // namespace
}  // namespace tools::corpus_scorer
