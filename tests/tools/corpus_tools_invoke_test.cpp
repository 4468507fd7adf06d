// The scorer and the tuner as built programs: their command lines, their
// progress on standard error and their results on standard output, on a
// small generated corpus culled with the test models.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/culling/cull_harness_fixture.hpp"
#include "scratch_cull/resolve_profile.hpp"
#include "support/file_text.hpp"
#include "support/temp_dir.hpp"

namespace {

using test_support::read_text;
namespace fs = std::filesystem;
using cull_harness::Face;
using test_support::shell_quoted;

// What one run of a tool left behind. run_program() fills it by position, so the order status,
// out, err has to stay in step with the braces there. The status -1 marks a value that no run has
// filled.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Builds a histogram bar by appending the full block n times. That character takes three bytes in
// UTF-8, so a string of n repeated chars could not express it: blocks(17) is 51 bytes long. Zero
// or a negative n gives an empty bar.
std::string blocks(int n) {
  std::string bar;
  for (int i = 0; i < n; ++i) bar += "\u2588";
  return bar;
}

// Words placed before the program to unset the four model variables, so that values from the
// developer's own shell do not reach it. As the default environment of run_program() they make a
// run without models the normal case; a test that needs the models passes models() instead.
const std::string k_no_models =
    "env -u CENTERFACE_MODEL_PATH -u FACE_LANDMARKER_MODEL_PATH -u EYE_STATE_MODEL_PATH -u EXPRESSION_MODEL_PATH";

// Composes one shell line out of the change of directory, the environment words, the program and
// its quoted arguments. Standard output comes back through run_shell(), while standard error takes
// a detour through a file, so that the two streams can be compared separately.
ToolRun run_program(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
                    const std::string& environment = k_no_models) {
  // The file lies in the working directory, so cwd has to exist and be writable before the call.
  const auto err_file = cwd / ".stderr";
  // Changing directory first makes relative paths resolve in the test's own folder, such as the
  // scorer's default CSV path. With "&&" the tool does not start when the change fails. A relative
  // program path would be looked up from cwd as well.
  std::string line = "cd " + shell_quoted(cwd.string()) + " && " + environment + " " + program;
  // Quoting keeps an argument one word whatever it contains. The case PercentileEmpty depends on
  // it: its "" has to arrive as an argument of its own rather than vanish between two spaces.
  for (const auto& arg : args) line += " " + shell_quoted(arg);
  // The redirection belongs to the command after "&&", so an error of cd itself does not end up in
  // the file.
  line += " 2>" + shell_quoted(err_file.string());
  const auto shell = test_support::run_shell(line);
  // The text has to be read before the file is removed. Removing it keeps it from lying among the
  // files that the tool wrote.
  ToolRun run{shell.status, shell.out, read_text(err_file)};
  fs::remove(err_file);
  return run;
}

// The programs load ONNX Runtime, whose own lifetime allocations the leak
// checker of the sanitizer build must not count as ours.
std::string models() {
  // Setting print_suppressions=0 keeps the leak checker from listing its matched suppressions on
  // standard error, which the tests compare text for text. The result replaces k_no_models in
  // run_program() and is not added to it.
  return "env LSAN_OPTIONS=print_suppressions=0:suppressions=" + shell_quoted(LF_LSAN_ORT_SUPPRESSIONS) + " " + cull_harness::model_environment();
}

// One refused command line, used by the scorer and the tuner suites alike. The name becomes part
// of the test's name, so it has to be unique within its suite and made of letters, digits or
// underscores; both suites may have a NoArguments.
struct CommandLineCase {
  std::string name;
  std::vector<std::string> args;
  std::string err;  // the whole standard error; the status is 1 and standard output empty
};

// An empty class of its own per tool, because googletest runs a TEST_P with the parameters
// instantiated for its class. Sharing one class would send the scorer's cases to the tuner and the
// other way round.
class ScorerCommandLine : public testing::TestWithParam<CommandLineCase> {};

// Comparing the whole of standard error proves that a refusal prints neither usage nor progress
// lines. The models are unset here, so these refusals also have to come before any model is
// needed.
TEST_P(ScorerCommandLine, FailsWithOneLine) {
  test_support::TempDir dir;
  const auto run = run_program(LF_CORPUS_SCORER_PATH, GetParam().args, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, GetParam().err);
}

// Arguments are taken from left to right, and the required options are checked afterwards in a
// fixed order: profile A, profile B, corpus. So "--bogus" is refused before "--help" is reached.
// An option takes the next word whatever it looks like: in ValueLooksLikeAnOption "--help" becomes
// the value of "--profile-a", and the run fails on "extra" instead of printing usage. An option at
// the very end without a value counts as not given.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScorerCommandLine,
    testing::Values(
        CommandLineCase{"NoArguments", {}, "corpus_scorer: --profile-a is required\n"},
        CommandLineCase{"OnlyProfileA", {"--profile-a", "studio"}, "corpus_scorer: --profile-b is required\n"},
        CommandLineCase{"NoCorpus", {"--profile-b", "x", "--profile-a", "y"}, "corpus_scorer: --corpus-dir is required\n"},
        CommandLineCase{"UnknownBeforeHelp", {"--bogus", "--help"}, "corpus_scorer: unknown argument: --bogus\n"},
        CommandLineCase{"ValueLooksLikeAnOption",
                        {"--profile-a", "--help", "--profile-b", "b", "--corpus-dir", "c", "extra"},
                        "corpus_scorer: unknown argument: extra\n"},
        CommandLineCase{"LastOptionWithoutValue",
                        {"--profile-a", "a", "--profile-b", "b", "--corpus-dir"},
                        "corpus_scorer: --corpus-dir is required\n"}),
    [](const auto& info) { return info.param.name; });

class TunerCommandLine : public testing::TestWithParam<CommandLineCase> {};

// The same check for the tuner. These refusals come before its opening progress line
// "threshold_tuner:", unlike the failures in FailuresAfterTheProgressLines.
TEST_P(TunerCommandLine, FailsWithOneLine) {
  test_support::TempDir dir;
  const auto run = run_program(LF_THRESHOLD_TUNER_PATH, GetParam().args, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, GetParam().err);
}

// The cases fix three stages. A percentile is parsed while the arguments are read, so "abc" stops
// the run before "--bogus" is seen. Then the profile is required, ahead of any range: 500 without
// a profile reports the profile. Last come the ranges, excellent before acceptable, and the
// comparison of the two, where 80 is refused against the default 70. Messages show the parsed
// number and not the text given: "1e3" is reported as 1000 and "-Infinity" as -inf.
INSTANTIATE_TEST_SUITE_P(
    Cases, TunerCommandLine,
    testing::Values(
        CommandLineCase{"NoArguments", {}, "threshold_tuner: --profile is required\n"},
        CommandLineCase{"ProfileWithoutValue", {"--profile"}, "threshold_tuner: --profile is required\n"},
        CommandLineCase{"PercentileWithoutValue",
                        {"--profile", "studio", "--excellent-percentile"},
                        "threshold_tuner: --excellent-percentile requires a value\n"},
        CommandLineCase{"PercentileNotANumberStopsAtOnce",
                        {"--excellent-percentile", "abc", "--bogus"},
                        "threshold_tuner: --excellent-percentile: invalid float literal\n"},
        CommandLineCase{"PercentileEmpty",
                        {"--acceptable-percentile", "", "--profile", "studio"},
                        "threshold_tuner: --acceptable-percentile: cannot parse float from empty string\n"},
        CommandLineCase{"HexIsNoNumber",
                        {"--acceptable-percentile", "0x10"},
                        "threshold_tuner: --acceptable-percentile: invalid float literal\n"},
        CommandLineCase{"UnknownArgument", {"--profile", "studio", "-x"}, "threshold_tuner: unknown argument: -x\n"},
        CommandLineCase{"ExcellentAbove100",
                        {"--profile", "studio", "--excellent-percentile", "101"},
                        "threshold_tuner: excellent_percentile = 101 must be in [0.0, 100.0]\n"},
        CommandLineCase{"ExcellentNegative",
                        {"--profile", "studio", "--excellent-percentile", "-1"},
                        "threshold_tuner: excellent_percentile = -1 must be in [0.0, 100.0]\n"},
        CommandLineCase{"ExcellentNan",
                        {"--profile", "studio", "--excellent-percentile", "nan"},
                        "threshold_tuner: excellent_percentile = NaN must be in [0.0, 100.0]\n"},
        CommandLineCase{"AcceptableInfinite",
                        {"--profile", "studio", "--acceptable-percentile", "-Infinity"},
                        "threshold_tuner: acceptable_percentile = -inf must be in [0.0, 100.0]\n"},
        CommandLineCase{"ExcellentCheckedFirst",
                        {"--profile", "studio", "--acceptable-percentile", "200", "--excellent-percentile", "1e3"},
                        "threshold_tuner: excellent_percentile = 1000 must be in [0.0, 100.0]\n"},
        CommandLineCase{"AcceptableAboveDefaultExcellent",
                        {"--profile", "studio", "--acceptable-percentile", "80"},
                        "threshold_tuner: --acceptable-percentile (80) must not exceed --excellent-percentile (70)\n"},
        CommandLineCase{"ProfileCheckedBeforeRange",
                        {"--excellent-percentile", "500"},
                        "threshold_tuner: --profile is required\n"}),
    [](const auto& info) { return info.param.name; });

// Reading stops at the help option: "--bogus" after "-h" is not refused, and the options still
// lacking are not asked for. Help counts as success, so its text goes to standard output with
// status 0.
TEST(CorpusToolsHelp, PrintsUsageOnStandardOutput) {
  test_support::TempDir dir;
  const auto scorer = run_program(LF_CORPUS_SCORER_PATH, {"--profile-a", "x", "-h", "--bogus"}, dir.path());
  EXPECT_EQ(scorer.status, 0);
  EXPECT_EQ(scorer.err, "");
  const auto scorer_lines = test_support::lines_of(scorer.out);
  // Stops the test here if the line count is off, since the checks below index into the lines.
  ASSERT_EQ(scorer_lines.size(), 16u) << scorer.out;
  EXPECT_EQ(scorer_lines[0], "corpus_scorer \u2014 run the cull pipeline on the seed corpus under two profiles");
  EXPECT_EQ(scorer_lines[3], "  corpus_scorer \\");
  EXPECT_EQ(scorer_lines[7], "    [--output <path>]          # CSV output path (default: ./corpus_scorer_diff.csv)");
  EXPECT_EQ(scorer_lines[9], "Preset names: lifestyle  studio");

  const auto tuner = run_program(LF_THRESHOLD_TUNER_PATH, {"--help"}, dir.path());
  EXPECT_EQ(tuner.status, 0);
  EXPECT_EQ(tuner.err, "");
  // The tuner's usage is compared whole. The default of 70 printed here is the same bound that the
  // case AcceptableAboveDefaultExcellent runs into.
  EXPECT_EQ(tuner.out,
            "threshold_tuner \u2014 derive two-tier picker thresholds from a representative corpus\n\nUsage:\n"
            "  threshold_tuner \\\n"
            "    --profile <name|path>            # preset (lifestyle|studio) or .toml path\n"
            "    [--corpus-dir <path>]            # default: fixtures-local/benchmark_corpus\n"
            "    [--excellent-percentile <0-100>] # default: 70\n"
            "    [--acceptable-percentile <0-100>]# default: 40\n\n"
            "Output: histogram + percentile table + recommended pair of thresholds.\n"
            "Paste the recommended values into the matching profile TOML's [pick_policy] section.\n");
}

// ------------------------------------------------------------ a corpus

constexpr std::string_view k_header =
    "original_filename,new_path,kid_id,photo_idx,keep_flag,capture_time,subject_count_min,subject_count_max,"
    "sibling_group_id\n";

// One manifest row and, if wanted, its file. The part of new_path before the slash is the kid id.
// An empty face list and no list differ: the first writes a black photo, the second writes no
// file. The flag comes from keep alone; "-keep" in the path does not set it.
struct CorpusPhoto {
  std::string new_path;
  bool keep;
  std::optional<std::vector<Face>> faces;  // none: listed, but no file
};

// Writes the photos and a manifest.csv below dir and returns the corpus folder. The rows share
// index, capture time and subject counts and leave the sibling group empty, so they differ in
// names, kid and keep flag only.
fs::path write_corpus(const fs::path& dir, const std::vector<CorpusPhoto>& photos) {
  const auto corpus = dir / "corpus";
  fs::create_directories(corpus);
  std::string csv(k_header);
  int index = 0;
  for (const auto& photo : photos) {
    const auto kid = photo.new_path.substr(0, photo.new_path.find('/'));
    // The row is added before the check for a file, so a photo without one is still listed. The
    // number is raised first and runs with the rows: the first is IMG_1.JPG.
    csv += "IMG_" + std::to_string(++index) + ".JPG," + photo.new_path + "," + kid + ",1," + (photo.keep ? "1" : "0") +
           ",2024-03-01T09:00:00Z,1,1,\n";
    if (!photo.faces) continue;
    fs::create_directories((corpus / photo.new_path).parent_path());
    // Black where no face is painted: an all-black photo for none.
    auto image = cull_harness::photo_with(*photo.faces, 640, 480);
    if (photo.faces->empty()) std::fill(image.pixels.begin(), image.pixels.end(), 0);
    cull_harness::write_jpeg(corpus / photo.new_path, image);
  }
  // The temporary stream is closed at the end of this statement, so the manifest is complete on
  // disk before a tool reads it.
  std::ofstream(corpus / "manifest.csv", std::ios::binary) << csv;
  return corpus;
}

// Six rows but five files, from three kids. The third photo of kid_01 holds the same bright face
// as the first plus a dark one; it reaches the same score and is still rejected, which shows that
// a kid gets one keeper here.
const std::vector<CorpusPhoto> k_corpus = {
    {"kid_01/photo_001-keep.jpg", true, std::vector{Face::Bright}},
    {"kid_01/photo_002.jpg", false, std::vector{Face::Dark}},
    {"kid_01/photo_003.jpg", false, std::vector{Face::Bright, Face::Dark}},
    {"kid_02/photo_001-keep.jpg", true, std::vector{Face::Bright}},
    {"kid_02/photo_002.jpg", false, std::vector<Face>{}},
    {"kid_03/photo_001.jpg", false, std::nullopt},
};

// What the test models make of k_corpus: the bright single faces score
// highest; the preset "lifestyle" keeps none of them, "studio" the best of
// each kid.
const std::string k_cull_lines_a =
    "  [cull] bucket 1/2 \u2014 kept=0 rejected=3 review=0\n  [cull] bucket 2/2 \u2014 kept=0 rejected=5 review=0\n";
// The counts are running totals over the buckets, one bucket for each kid with files: 1 + 2 are
// the three photos of kid_01, and 2 + 3 are those and the two of kid_02. The tuner run with
// "studio" prints the same lines.
const std::string k_cull_lines_b =
    "  [cull] bucket 1/2 \u2014 kept=1 rejected=2 review=0\n  [cull] bucket 2/2 \u2014 kept=2 rejected=3 review=0\n";
// The five photos are those with a file. Two flips and three unchanged add up to them. With
// nothing kept, profile A has no denominator for precision and shows "n/a", while its coverage
// still divides by the two flagged photos and shows 0.0%.
const std::string k_scorer_summary =
    "\n=== corpus_scorer summary ===\nprofile A: lifestyle (embedded)\nprofile B: studio (embedded)\n\nphotos: 5\n"
    "  flipped K\u2192R:     0    (kept by A, rejected by B)\n"
    "  flipped K\u2192U:     0    (kept by A, undecided by B)\n"
    "  flipped U\u2192K:     0\n  flipped U\u2192R:     0\n"
    "  flipped R\u2192K:     2    (rejected by A, kept by B)\n"
    "  flipped R\u2192U:     0\n  unchanged:       3\n  total flipped:   2\n"
    "\nprecision (Kept \u2229 keep_flag=1 / Kept):\n  profile A: n/a (no kept photos)\n  profile B: 100.0% (2/2)\n"
    "\ncoverage (Kept \u2229 keep_flag=1 / total keep_flag=1):\n  profile A: 0.0% (0/2)\n  profile B: 100.0% (2/2)\n"
    "\nper-kid keeper counts (kid_id: A \u2192 B):\n  kid_01: 0 \u2192 1\n  kid_02: 0 \u2192 1\n"
    "\nCSV written to: corpus_scorer_diff.csv (5 rows)\n";
// The all-black photo has no score: two adjacent commas on each side.
const std::string k_scorer_csv =
    "photo_id,kid_id,keep_flag,score_a,decision_a,score_b,decision_b,flipped\n"
    "kid_01/photo_001-keep.jpg,kid_01,1,2.416997,rejected,2.973460,kept,1\n"
    "kid_01/photo_002.jpg,kid_01,0,1.091683,rejected,1.148147,rejected,0\n"
    "kid_01/photo_003.jpg,kid_01,0,2.416997,rejected,2.973460,rejected,0\n"
    "kid_02/photo_001-keep.jpg,kid_02,1,2.416997,rejected,2.973460,kept,1\n"
    "kid_02/photo_002.jpg,kid_02,0,,rejected,,rejected,0\n";
// Five photos have a file, and the black one has no score, which leaves four. The line is kept
// apart from the report because it goes to standard error.
const std::string k_tuner_collected = "  collected scores      : 4\n";
// The scores are 1.148147 once and 2.973460 three times. Percentiles interpolate between ranks:
// P10 is rank 0.1 * 3 = 0.3, so 1.1481 + 0.3 * 1.8253 = 1.6957, and from P40 (rank 1.2) on both
// neighbours are the maximum. The last bin includes the maximum in spite of its printed half-open
// bracket. Bars are scaled so that the fullest bin gets 50 blocks; one score against three gives
// 50 / 3, rounded to 17.
const std::string k_tuner_report =
    "\n=== Score distribution for profile 'studio (embedded)' ===\n"
    "  n      : 4\n  min    : 1.1481\n  max    : 2.9735\n  mean   : 2.5171\n"
    "\nPercentiles:\n  P10  : 1.6957\n  P25  : 2.5171\n  P40  : 2.9735\n  P50  : 2.9735\n"
    "  P60  : 2.9735\n  P70  : 2.9735\n  P80  : 2.9735\n  P90  : 2.9735\n"
    "\nHistogram (10 bins):\n"
    "  [  1.148 ..   1.331)      1  " + blocks(17) + "\n"
    "  [  1.331 ..   1.513)      0  \n  [  1.513 ..   1.696)      0  \n  [  1.696 ..   1.878)      0  \n"
    "  [  1.878 ..   2.061)      0  \n  [  2.061 ..   2.243)      0  \n  [  2.243 ..   2.426)      0  \n"
    "  [  2.426 ..   2.608)      0  \n  [  2.608 ..   2.791)      0  \n"
    "  [  2.791 ..   2.973)      3  " + blocks(50) + "\n"
    "\n=== Recommended thresholds ===\nPaste into [pick_policy] in profiles/studio.toml:\n\n"
    "  excellent_threshold = 2.9735   # P70\n  acceptable_threshold = 2.9735  # P70\n"
    "\nThen refresh the cull baselines: bash scripts/cull-baselines.sh --update (from the repo root)\n";

// Gives each test a fresh temp directory with its own copy of k_corpus inside. The same directory
// serves as the tools' working directory, so their output files land beside the corpus folder and
// not in it.
class CorpusToolsOnACorpus : public testing::Test {
 protected:
  void SetUp() override { corpus_ = write_corpus(dir_.path(), k_corpus); }
  test_support::TempDir dir_;
  fs::path corpus_;
};

TEST_F(CorpusToolsOnACorpus, ScorerComparesBothPresets) {
  const auto run = run_program(LF_CORPUS_SCORER_PATH,
                               {"--profile-a", "lifestyle", "--corpus-dir", corpus_.string(), "--profile-b", "studio",
                                "--output"},
                               dir_.path(), models());
  // Stops before the long comparisons when the tool failed, and shows its own error text instead.
  ASSERT_EQ(run.status, 0) << run.err;
  // The path is absolute because the corpus was passed that way. The line is expected twice, since
  // the pipeline runs once for each profile, though the models are loaded a single time.
  const std::string missing = "  ! missing corpus file (skipping): " + (corpus_ / "kid_03/photo_001.jpg").string() + "\n";
  EXPECT_EQ(run.err, "corpus_scorer:\n  corpus-dir : " + corpus_.string() +
                         "\n  profile-a  : lifestyle\n  profile-b  : studio\n  output     : corpus_scorer_diff.csv\n"
                         "  resolved profile A: lifestyle (embedded)\n  resolved profile B: studio (embedded)\n"
                         "  photos in corpus: 6\n  loading ONNX models \u2026\n  models loaded.\n"
                         "\n--- Profile A: lifestyle (embedded) ---\n"
                         "  Running pipeline with profile: lifestyle (embedded) \u2026\n" +
                         missing + k_cull_lines_a +
                         "\n--- Profile B: studio (embedded) ---\n"
                         "  Running pipeline with profile: studio (embedded) \u2026\n" +
                         missing + k_cull_lines_b + "\n  writing CSV \u2026\n");
  EXPECT_EQ(run.out, k_scorer_summary);
  // "--output" without a value left the default in the working directory.
  EXPECT_EQ(read_text(dir_.path() / "corpus_scorer_diff.csv"), k_scorer_csv);
}

// Equal percentiles are accepted, because acceptable must merely not exceed excellent. Asking for
// 70 on both is why the report labels both thresholds P70 with the same value.
TEST_F(CorpusToolsOnACorpus, TunerRecommendsThresholds) {
  const auto run = run_program(LF_THRESHOLD_TUNER_PATH,
                               {"--corpus-dir", corpus_.string(), "--profile", "studio", "--acceptable-percentile",
                                "70"},
                               dir_.path(), models());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "threshold_tuner:\n  profile               : studio\n  corpus-dir            : " + corpus_.string() +
                         "\n  excellent percentile  : P70\n  acceptable percentile : P70\n"
                         "  resolved profile      : studio (embedded)\n  photos in corpus      : 6\n"
                         "  loading ONNX models \u2026\n  running pipeline \u2026\n"
                         "  ! missing corpus file (skipping): " + (corpus_ / "kid_03/photo_001.jpg").string() + "\n" +
                         k_cull_lines_b + k_tuner_collected);
  EXPECT_EQ(run.out, k_tuner_report);
}

// Three failures at different depths: no models, a profile that does not resolve, and a corpus
// folder without a manifest. Each has to end with status 1 and the reason as its last line.
TEST_F(CorpusToolsOnACorpus, FailuresAfterTheProgressLines) {
  // Leaves the environment at k_no_models. The temp directory as working directory matters too:
  // the tool's fallback to dev fixtures must find nothing there.
  const auto no_models = run_program(LF_THRESHOLD_TUNER_PATH, {"--profile", "lifestyle", "--corpus-dir", corpus_.string()},
                                     dir_.path());
  EXPECT_EQ(no_models.status, 1);
  EXPECT_EQ(no_models.out, "");
  EXPECT_EQ(test_support::lines_of(no_models.err).back(),
            "threshold_tuner: CENTERFACE_MODEL_PATH is not set and dev fixtures not found. Set the env var or run "
            "from repo root in debug mode.");

  // Preset names are case-sensitive, so "Studio" is refused. The expected text comes from
  // resolve_profile() itself, which spares a second copy of its wording. No "resolved profile A"
  // line is expected, although A is valid: both have to resolve before either is announced.
  const auto bad_profile = run_program(
      LF_CORPUS_SCORER_PATH, {"--profile-a", "studio", "--profile-b", "Studio", "--corpus-dir", corpus_.string()},
      dir_.path(), models());
  EXPECT_EQ(bad_profile.status, 1);
  EXPECT_EQ(bad_profile.err, "corpus_scorer:\n  corpus-dir : " + corpus_.string() +
                                 "\n  profile-a  : studio\n  profile-b  : Studio\n  output     : corpus_scorer_diff.csv\n"
                                 "corpus_scorer: " + scratch_cull::resolve_profile("Studio").error() + "\n");
  EXPECT_FALSE(fs::exists(dir_.path() / "corpus_scorer_diff.csv"));

  // The temp directory is passed as the corpus; the manifest lies one level deeper, in "corpus",
  // so reading it fails.
  const auto no_csv = run_program(LF_CORPUS_SCORER_PATH,
                                  {"--profile-a", "studio", "--profile-b", "lifestyle", "--corpus-dir",
                                   dir_.path().string(), "--output", "x.csv"},
                                  dir_.path(), models());
  EXPECT_EQ(no_csv.status, 1);
  EXPECT_EQ(test_support::lines_of(no_csv.err).back(),
            "corpus_scorer: read corpus CSV (" + (dir_.path() / "manifest.csv").string() +
                "): No such file or directory");
  EXPECT_FALSE(fs::exists(dir_.path() / "x.csv"));
}

// The corpus has a single black photo, so the cull itself runs through and the tuner is left with
// an empty list of scores. It has to stop there, without printing a report.
TEST(CorpusToolsWithoutScores, TunerStopsWhenNoPhotoHasAScore) {
  test_support::TempDir dir;
  const auto corpus = write_corpus(dir.path(), {{"kid_01/photo_001.jpg", false, std::vector<Face>{}}});
  const auto run = run_program(LF_THRESHOLD_TUNER_PATH, {"--profile", "lifestyle", "--corpus-dir", corpus.string()},
                               dir.path(), models());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  const auto lines = test_support::lines_of(run.err);
  // Protects the index size() - 2 below, which would wrap around on a shorter list.
  ASSERT_GE(lines.size(), 2u);
  // Only the start of the cull line is fixed; the decision counts do not matter to this test.
  EXPECT_TRUE(lines[lines.size() - 2].starts_with("  [cull] bucket 1/1 \u2014 ")) << run.err;
  EXPECT_EQ(lines.back(),
            "threshold_tuner: no per-photo scores collected \u2014 every photo had cull_score = NULL (no faces "
            "detected?)");
}

}  // namespace
