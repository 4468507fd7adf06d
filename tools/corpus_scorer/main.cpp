// corpus_scorer: culls a test corpus in memory under two scoring profiles
// and compares the verdicts photo by photo: a CSV of both scores and
// decisions, and a summary of the flips, precision, coverage and keepers per
// kid. Progress goes to standard error, results to standard output; no
// application data is touched.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "corpus/corpus_csv.hpp"
#include "scratch_cull/face_stack.hpp"
#include "scratch_cull/resolve_profile.hpp"
#include "scratch_cull/scratch_cull.hpp"
#include "tools/common/command_line.hpp"
#include "tools/common/tool_main.hpp"
#include "tools/corpus_scorer/photo_results.hpp"
#include "tools/corpus_scorer/summary.hpp"

namespace tools::corpus_scorer {
namespace {

// Both culls run under this one engagement id.
constexpr std::string_view k_engagement_id = "corpus-scorer-scratch";
constexpr std::string_view k_default_output = "corpus_scorer_diff.csv";

void print_usage() {
  common::print_lines({
      "corpus_scorer \u2014 run the cull pipeline on the seed corpus under two profiles",
      "",
      "Usage:",
      "  corpus_scorer \\",
      "    --profile-a <name|path>   # preset name or .toml path (required)",
      "    --profile-b <name|path>   # preset name or .toml path (required)",
      "    --corpus-dir <path>        # path to benchmark_corpus/ (required)",
      "    [--output <path>]          # CSV output path (default: ./corpus_scorer_diff.csv)",
      "",
      "Preset names: lifestyle  studio",
      "",
      "Model resolution (in priority order):",
      "  1. Env vars: CENTERFACE_MODEL_PATH, FACE_LANDMARKER_MODEL_PATH,",
      "               EYE_STATE_MODEL_PATH, EXPRESSION_MODEL_PATH",
      "  2. Debug builds: apps/photographer/fixtures-local/models/*.onnx",
      "     (requires running from the repo root or a debug build)",
  });
}

// Flushed on each call, so that a step's message is out before the slow work it announces begins.
// Standard output is left to the usage text and the summary.
void progress(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Checks the arguments, resolves both profiles, reads the corpus and loads the models before the
// first cull, so that cheap mistakes surface early. Each failure returns at once as text for
// run_tool to print.
base::Result<void, std::string> run(const std::vector<std::string>& argv) {
  std::optional<std::string> profile_a, profile_b, corpus_dir_arg, output_arg;
  common::CommandLine command_line;
  command_line.value("--profile-a", profile_a)
      .value("--profile-b", profile_b)
      .value("--corpus-dir", corpus_dir_arg)
      .value("--output", output_arg);
  const auto parsed = command_line.parse(argv);
  if (!parsed) return base::fail(parsed.error());
  // Help is answered before the required options are checked, so it succeeds without them.
  if (parsed.value() == common::Parsed::Help) {
    print_usage();
    return {};
  }
  if (!profile_a) return base::fail(std::string("--profile-a is required"));
  if (!profile_b) return base::fail(std::string("--profile-b is required"));
  if (!corpus_dir_arg) return base::fail(std::string("--corpus-dir is required"));
  const std::filesystem::path corpus_dir(*corpus_dir_arg);
  const std::filesystem::path output(output_arg.value_or(std::string(k_default_output)));

  progress("corpus_scorer:\n  corpus-dir : " + *corpus_dir_arg + "\n  profile-a  : " + *profile_a +
           "\n  profile-b  : " + *profile_b + "\n  output     : " + base::display_path(output) + "\n");
  // B is resolved before any photo is scored, so a wrong name for it does not cost a whole run of
  // A.
  auto resolved_a = scratch_cull::resolve_profile(*profile_a);
  if (!resolved_a) return base::fail(std::move(resolved_a).error());
  auto resolved_b = scratch_cull::resolve_profile(*profile_b);
  if (!resolved_b) return base::fail(std::move(resolved_b).error());
  // These refer into the two results, which must outlive the loop and the summary that read labels
  // and profiles through them.
  const auto& a = resolved_a.value();
  const auto& b = resolved_b.value();
  progress("  resolved profile A: " + a.label + "\n  resolved profile B: " + b.label + "\n");

  auto rows = corpus::parse_corpus_csv(corpus_dir / "manifest.csv");
  if (!rows) return base::fail(std::move(rows).error());
  progress("  photos in corpus: " + std::to_string(rows.value().size()) + "\n");

  progress("  loading ONNX models \u2026\n");
  // Loaded once and handed to both culls, so the two runs differ in their profile and not in their
  // models.
  auto face_stack = scratch_cull::load_face_stack();
  if (!face_stack) return base::fail(std::move(face_stack).error());
  progress("  models loaded.\n");

  // Each cull has a manifest of its own, so B starts from unculled photos
  // exactly like A.
  std::vector<PhotoResult> results[2];
  // Index 0 is A and 1 is B, here and in `results`; the CSV columns and the summary depend on that
  // order.
  const scratch_cull::ResolvedProfile* profiles[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    const auto& profile = *profiles[i];
    progress(std::string("\n--- Profile ") + (i == 0 ? "A" : "B") + ": " + profile.label +
             " ---\n  Running pipeline with profile: " + profile.label + " \u2026\n");
    auto culled = scratch_cull::run_scratch_cull(k_engagement_id, rows.value(), corpus_dir, profile.profile,
                                                 face_stack.value());
    if (!culled) return base::fail(std::move(culled).error());
    // Joined with the same corpus rows both times, so a photo has the same kid and keeper flag in
    // either result.
    results[i] = to_photo_results(culled.value(), rows.value());
  }

  progress("\n  writing CSV \u2026\n");
  // Written before the summary, whose last line reports the row count returned here; if the file
  // cannot be written, no summary appears.
  auto written = write_csv(output, results[0], results[1]);
  if (!written) return base::fail(std::move(written).error());
  // SummaryInput only borrows: the text from display_path is a temporary that lives until this
  // full expression ends, which is long enough because summary_text returns a string of its own.
  const std::string summary = summary_text(
      SummaryInput{a.label, b.label, results[0], results[1], base::display_path(output), written.value()});
  std::fwrite(summary.data(), 1, summary.size(), stdout);
  return {};
}

}  // namespace
}  // namespace tools::corpus_scorer

int main(int argc, char** argv) {
  return tools::common::run_tool("corpus_scorer", argc, argv, tools::corpus_scorer::run);
}
