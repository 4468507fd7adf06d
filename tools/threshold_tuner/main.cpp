// threshold_tuner: culls a representative corpus in memory under one
// scoring profile, prints the distribution of the photos' cull scores and
// recommends the profile's two pick thresholds as the scores at two
// percentiles. Progress goes to standard error, the report to standard
// output; nothing is written.
#include <cmath>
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
#include "tools/common/numbers.hpp"
#include "tools/common/tool_main.hpp"
#include "tools/threshold_tuner/score_stats.hpp"

namespace tools::threshold_tuner {
namespace {

// The fixed id under which run hands the corpus to run_scratch_cull; no option changes it.
constexpr std::string_view k_engagement_id = "threshold-tuner-scratch";
// Used when the matching option is absent. The acceptable default has to stay at or below the
// excellent one, or a run without either option would be refused by the order check in run. The
// usage text states both numbers as well, so a change here needs one there.
constexpr double k_default_excellent = 70.0;
constexpr double k_default_acceptable = 40.0;

void print_usage() {
  common::print_lines({
      "threshold_tuner \u2014 derive two-tier picker thresholds from a representative corpus",
      "",
      "Usage:",
      "  threshold_tuner \\",
      "    --profile <name|path>            # preset (lifestyle|studio) or .toml path",
      "    [--corpus-dir <path>]            # default: fixtures-local/benchmark_corpus",
      "    [--excellent-percentile <0-100>] # default: 70",
      "    [--acceptable-percentile <0-100>]# default: 40",
      "",
      "Output: histogram + percentile table + recommended pair of thresholds.",
      "Paste the recommended values into the matching profile TOML's [pick_policy] section.",
  });
}

// Writes the text by length and not as a format string, so a percent sign in a path comes out as
// it is. The flush gets each line out before the next step, which may be long, begins.
void progress(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// A percentile's value is read as a number as soon as it is reached; its
// range is checked once all arguments are read.
common::ValueRules percentile_rules(const std::string& option) {
  // The first member is the message about a missing value; the second returns nothing to accept a
  // value, or the message that rejects it. The lambda keeps its own copy of the option name
  // because it is called during parse, when the string passed in here is gone.
  return common::ValueRules{
      option + " requires a value",
      [option](std::string_view value) -> std::optional<std::string> {
        const auto number = common::parse_f64(value);
        if (number) return std::nullopt;
        return option + ": " + number.error();
      },
  };
}

// Returns the complaint, or nothing when the value is usable. Both ends count as inside, so 0 and
// 100 pass, while NaN and the infinities are refused. percentile_sorted depends on this range to
// keep its indexes within the scores.
std::optional<std::string> out_of_range(std::string_view name, double value) {
  if (std::isfinite(value) && value >= 0.0 && value <= 100.0) return std::nullopt;
  return std::string(name) + " = " + common::shortest(value) + " must be in [0.0, 100.0]";
}

// Where the corpus lies when none is given: beside the folder recorded when
// the tool was built.
std::filesystem::path default_corpus_dir() {
  // The recorded folder's last component is dropped first: /repo/tools leads to
  // /repo/fixtures-local/benchmark_corpus.
  return std::filesystem::path(LF_TOOLS_SOURCE_DIR).parent_path() / "fixtures-local" / "benchmark_corpus";
}

// Checks the arguments, resolves the profile, reads the manifest, culls and reports, in that
// order. Each failure is returned as text at once, so a bad profile or manifest ends the run
// before the models are loaded.
base::Result<void, std::string> run(const std::vector<std::string>& argv) {
  std::optional<std::string> profile_arg, corpus_dir_arg, excellent_arg, acceptable_arg;
  common::CommandLine command_line;
  command_line.value("--profile", profile_arg)
      .value("--corpus-dir", corpus_dir_arg)
      .value("--excellent-percentile", excellent_arg, percentile_rules("--excellent-percentile"))
      .value("--acceptable-percentile", acceptable_arg, percentile_rules("--acceptable-percentile"));
  const auto parsed = command_line.parse(argv);
  if (!parsed) return base::fail(parsed.error());
  // Help is answered before the check for --profile, so it works without that option.
  if (parsed.value() == common::Parsed::Help) {
    print_usage();
    return {};
  }
  if (!profile_arg) return base::fail(std::string("--profile is required"));
  const std::filesystem::path corpus_dir =
      corpus_dir_arg ? std::filesystem::path(*corpus_dir_arg) : default_corpus_dir();
  // Both values passed the number check when they were read.
  const double excellent = excellent_arg ? common::parse_f64(*excellent_arg).value() : k_default_excellent;
  const double acceptable = acceptable_arg ? common::parse_f64(*acceptable_arg).value() : k_default_acceptable;
  if (auto problem = out_of_range("excellent_percentile", excellent)) return base::fail(std::move(*problem));
  if (auto problem = out_of_range("acceptable_percentile", acceptable)) return base::fail(std::move(*problem));
  // Equal percentiles are allowed and give two equal thresholds. The defaults take part too:
  // --excellent-percentile 30 alone is refused, because the acceptable percentile is still 40.
  if (acceptable > excellent) {
    return base::fail("--acceptable-percentile (" + common::shortest(acceptable) +
                      ") must not exceed --excellent-percentile (" + common::shortest(excellent) + ")");
  }

  progress("threshold_tuner:\n  profile               : " + *profile_arg +
           "\n  corpus-dir            : " + base::display_path(corpus_dir) +
           "\n  excellent percentile  : P" + common::shortest(excellent) +
           "\n  acceptable percentile : P" + common::shortest(acceptable) + "\n");
  auto resolved = scratch_cull::resolve_profile(*profile_arg);
  if (!resolved) return base::fail(std::move(resolved).error());
  progress("  resolved profile      : " + resolved.value().label + "\n");

  auto rows = corpus::parse_corpus_csv(corpus_dir / "manifest.csv");
  if (!rows) return base::fail(std::move(rows).error());
  progress("  photos in corpus      : " + std::to_string(rows.value().size()) + "\n");

  progress("  loading ONNX models \u2026\n");
  auto face_stack = scratch_cull::load_face_stack();
  if (!face_stack) return base::fail(std::move(face_stack).error());
  progress("  running pipeline \u2026\n");
  auto culled = scratch_cull::run_scratch_cull(k_engagement_id, rows.value(), corpus_dir, resolved.value().profile,
                                               face_stack.value());
  if (!culled) return base::fail(std::move(culled).error());

  // Photos without a score are left out and not counted as zero, so the percentiles rank only the
  // scored photos, and the count printed below can be smaller than the number of photos in the
  // corpus.
  std::vector<double> scores;
  for (const auto& photo : culled.value())
    if (photo.cull_score) scores.push_back(*photo.cull_score);
  // The statistics need at least one score: they read the first and last element and divide by the
  // count.
  if (scores.empty()) {
    return base::fail(std::string(
        "no per-photo scores collected \u2014 every photo had cull_score = NULL (no faces detected?)"));
  }
  // Must come before report_text, which takes the minimum, the maximum and every percentile by
  // position.
  sort_total_order(scores);
  progress("  collected scores      : " + std::to_string(scores.size()) + "\n");

  // ReportInput only refers to the label, the profile name and the scores, so resolved and scores
  // have to outlive this call.
  const std::string report = report_text(ReportInput{resolved.value().label, resolved.value().profile.name, scores,
                                                     excellent, acceptable});
  // The report is written in one piece once everything has succeeded, so a failed run leaves no
  // partial report on standard output.
  std::fwrite(report.data(), 1, report.size(), stdout);
  return {};
}

}  // namespace
}  // namespace tools::threshold_tuner

// run returns its errors as text and leaves what happens to them to run_tool.
int main(int argc, char** argv) {
  return tools::common::run_tool("threshold_tuner", argc, argv, tools::threshold_tuner::run);
}
