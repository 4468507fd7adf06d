/*
 * Exercises the resumption of culls that were cut off: an engagement that is finalizing, has no
 * stored outcome and has no active claim gets a new run, up to a stored count of three. Tests set
 * up that condition in the state row, call ensure_cull_running for one engagement or
 * reconcile_orphaned_culls for the whole data folder, let the work settle, and compare counters
 * and event text. Others cover which scoring profile a resumed run uses, how the sweep treats a
 * damaged manifest, and which session folders are found.
 */
#include "imaging/finalize/recovery.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "finalize_fixture.hpp"
#include "runtime/executor.hpp"
#include "support/manifest_fixtures.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::FinalizeFixture;

// assignments is SQL text applied to the new state row; when empty, the row keeps its defaults.
// events holds the exact JSON texts expected, and an empty list means that nothing ran and nothing
// was reported. name becomes part of the test name, so it must be unique and made of letters,
// digits or underscores.
struct ResumeCase {
  std::string name;
  std::string state;
  std::string assignments;
  std::string attempts_after;
  std::vector<std::string> events;
};
void PrintTo(const ResumeCase& c, std::ostream* out) { *out << c.name; }

class EnsureCullRunning : public FinalizeFixture, public testing::WithParamInterface<ResumeCase> {};

TEST_P(EnsureCullRunning, ResumesAnInterruptedCullAtMostThreeTimes) {
  const auto& c = GetParam();
  make_engagement(c.state, c.assignments);
  runtime::block_on(imaging::finalize::ensure_cull_running(app(), "eng-1"));
  settle();
  EXPECT_EQ(column("recovery_attempts"), c.attempts_after);
  EXPECT_EQ(finished_events(), c.events);
  EXPECT_FALSE(app().app_state().is_cull_active("eng-1"));
}

// The number is the stored counter, not the limit: a row that already stands at 5 reports "after 5
// attempts".
std::string exhausted(int n) {
  return R"({"engagementId":"eng-1","outcome":{"kind":"failed","reason":"auto-recovery exhausted after )" +
         std::to_string(n) + R"( attempts"}})";
}

const std::string k_skipped = test_support::k_skipped_outcome;

// The counter rises by one per resume without being clamped first, so -1 becomes 0 and 2 becomes
// 3, the last run. From 3 on it stays as it is and a failed outcome is reported instead. A stored
// outcome of whatever kind, even a failed or cancelled one, counts as finished and stops the
// resume, as do the states collecting and finalized.
INSTANTIATE_TEST_SUITE_P(
    Table, EnsureCullRunning,
    testing::Values(ResumeCase{"CounterMinusOne", "finalizing", "recovery_attempts = -1", "0", {k_skipped}},
                    ResumeCase{"CounterZero", "finalizing", "recovery_attempts = 0", "1", {k_skipped}},
                    ResumeCase{"CounterTwo", "finalizing", "recovery_attempts = 2", "3", {k_skipped}},
                    ResumeCase{"CounterThree", "finalizing", "recovery_attempts = 3", "3", {exhausted(3)}},
                    ResumeCase{"CounterFive", "finalizing", "recovery_attempts = 5", "5", {exhausted(5)}},
                    ResumeCase{"Succeeded", "finalizing",
                               R"(cull_outcome = '{"kind":"succeeded","lowCoverageBucketStudentIds":[]}')", "0", {}},
                    ResumeCase{"Failed", "finalizing", R"(cull_outcome = '{"kind":"failed","reason":"x"}')", "0", {}},
                    ResumeCase{"Cancelled", "finalizing", R"(cull_outcome = '{"kind":"cancelled"}')", "0", {}},
                    ResumeCase{"RuntimeMissing", "finalizing", R"(cull_outcome = '{"kind":"runtime_missing"}')", "0", {}},
                    ResumeCase{"SkippedModelMissing", "finalizing",
                               R"(cull_outcome = '{"kind":"skipped_model_missing","reason":"x"}')", "0", {}},
                    ResumeCase{"Collecting", "collecting", "", "0", {}},
                    ResumeCase{"Finalized", "finalized", "", "0", {}}),
    [](const auto& info) { return info.param.name; });

// An active claim means the cull is not orphaned, so the call must neither use up an attempt nor
// report anything.
TEST_F(FinalizeFixture, WhileACullRunsEnsureChangesNothing) {
  make_engagement("finalizing", "recovery_attempts = 1");
  auto slot = app().app_state().claim_cull("eng-1");
  ASSERT_TRUE(slot);
  runtime::block_on(imaging::finalize::ensure_cull_running(app(), "eng-1"));
  EXPECT_EQ(column("recovery_attempts"), "1");
  EXPECT_TRUE(finished_events().empty());
}

// Of the three engagements only eng-1 qualifies: eng-2 already has an outcome and eng-3 has a
// manifest but no state row. The single event in the list must therefore come from eng-1.
TEST_F(FinalizeFixture, TheStartUpSweepResumesEveryInterruptedEngagement) {
  make_engagement("finalizing", "recovery_attempts = 0", "eng-1");
  make_engagement("finalizing", R"(cull_outcome = '{"kind":"cancelled"}')", "eng-2");
  make_engagement("", "", "eng-3");
  runtime::block_on(imaging::finalize::reconcile_orphaned_culls(app()));
  settle();
  EXPECT_EQ(column("recovery_attempts", "eng-1"), "1");
  EXPECT_EQ(column("recovery_attempts", "eng-2"), "0");
  EXPECT_EQ(finished_events(), std::vector<std::string>{test_support::k_skipped_outcome});
}

// Joins raw text: outcome must already be valid JSON, and id must need no escaping.
std::string outcome_event(const std::string& id, const std::string& outcome) {
  return R"({"engagementId":")" + id + R"(","outcome":)" + outcome + "}";
}
std::string skipped(const std::string& id) {
  return outcome_event(id, R"({"kind":"skipped_model_missing","reason":"CenterFace model path not configured"})");
}
// Events are compared as text, so the key order matters and ordered_json keeps kind before reason.
// dump() also escapes the quotation marks that the unknown-profile message carries inside why.
std::string profile_failed(const std::string& id, const std::string& why) {
  return outcome_event(id, nlohmann::ordered_json{{"kind", "failed"}, {"reason", "scoring profile load failed: " + why}}.dump());
}
std::string no_such_file(const fs::path& path) {
  return "Scoring profile I/O error: " + path.string() + ": No such file or directory (os error 2)";
}

// A resumed cull takes the profile stored at finalize: a preset name or a
// path named there wins over SCORING_PROFILE_PATH, as it did for the first
// run; no record (an engagement finalized before choices were kept) or a
// stored default resumes with the default, as before. Without models a cull
// whose profile loads ends skipped; one whose profile does not, failed.
TEST_F(FinalizeFixture, AResumedCullTakesTheProfileStoredAtFinalize) {
  // Never created, so a run that falls back to the default profile fails visibly, while one that
  // uses the preset "studio" ends skipped. The two results show which profile was taken.
  const auto missing = dir_.path() / "missing.toml";
  const test_support::ScopedEnv env_profile("SCORING_PROFILE_PATH", missing.string());
  // event stays empty for the unreadable record because its message ends in text that is not fixed
  // here; that case must remain last, as the comparison below leaves out the last entry.
  const struct {
    std::string id;
    std::optional<std::string> record;  // the record's text; none: no record
    std::string event;
  } cases[] = {
      {"old", std::nullopt, profile_failed("old", no_such_file(missing))},
      {"default", R"({"profileName":null})", profile_failed("default", no_such_file(missing))},
      {"preset", R"({"profileName":"studio"})", skipped("preset")},
      {"path", R"({"profileName":")" + missing.string() + R"("})",
       profile_failed("path", "Unknown scoring profile: \"" + missing.string() +
                                  "\" is not a recognised preset name and could not be loaded as a path: " +
                                  no_such_file(missing))},
      {"unreadable", "{\"profileName\":", ""},
  };
  for (const auto& c : cases) {
    make_engagement("finalizing", "", c.id);
    // The temporary stream closes at the end of the statement, so the record is complete on disk
    // before the resume reads it. The folder exists because make_engagement has already made the
    // manifest in it.
    if (c.record) std::ofstream(manifest_path(c.id).parent_path() / "cull_profile.json") << *c.record;
    runtime::block_on(imaging::finalize::ensure_cull_running(app(), c.id));
    // Settling inside the loop makes each cull finish before the next starts, so the events come
    // in the order of the cases and can be compared by index.
    settle();
  }
  const auto events = finished_events();
  ASSERT_EQ(events.size(), std::size(cases));
  for (std::size_t i = 0; i + 1 < std::size(cases); ++i) EXPECT_EQ(events[i], cases[i].event) << cases[i].id;
  const auto record = manifest_path("unreadable").parent_path() / "cull_profile.json";
  // Checks up to the path of the record: a record that exists but cannot be parsed must fail the
  // cull and name that file, rather than fall back to the default.
  EXPECT_TRUE(events.back().starts_with(
      R"({"engagementId":"unreadable","outcome":{"kind":"failed","reason":"scoring profile load failed: Scoring )"
      R"(profile I/O error: )" + record.string() + ": "))
      << events.back();

  // Without the variable the default is the preset "lifestyle".
  const test_support::ScopedEnv no_env_profile("SCORING_PROFILE_PATH", std::nullopt);
  make_engagement("finalizing", "", "old-2");
  runtime::block_on(imaging::finalize::ensure_cull_running(app(), "old-2"));
  settle();
  EXPECT_EQ(finished_events().back(), skipped("old-2"));
}

// The finalize stores the photographer's choice before the engagement turns
// finalizing; a cull interrupted afterwards (its claim left as a crash
// leaves it: finalizing, no outcome) resumes with that choice.
TEST_F(FinalizeFixture, FinalizeStoresTheChoiceThatAResumeUses) {
  const auto missing = dir_.path() / "missing.toml";
  const test_support::ScopedEnv env_profile("SCORING_PROFILE_PATH", missing.string());
  make_engagement("collecting");
  EXPECT_EQ(call("finalize_engagement", R"({"engagementId":"eng-1","profileName":"studio"})"), "resolved null");
  settle();
  EXPECT_EQ(test_support::read_file(manifest_path().parent_path() / "cull_profile.json"),
            R"({"profileName":"studio"})");
  // The first run has stored its outcome, which would stop a resume. Clearing it leaves finalizing
  // without an outcome, the condition ensure_cull_running acts on.
  sql("UPDATE engagement_state SET cull_outcome = NULL");
  runtime::block_on(imaging::finalize::ensure_cull_running(app(), "eng-1"));
  settle();
  // One event from the first run and one from the resume. With SCORING_PROFILE_PATH naming a
  // missing file, a resume that ignored the stored choice would have ended as failed.
  EXPECT_EQ(finished_events(), (std::vector<std::string>{skipped("eng-1"), skipped("eng-1")}));

  // A later finalize without a name replaces the choice with the default.
  sql("UPDATE engagement_state SET state = 'collecting', cull_outcome = NULL");
  EXPECT_EQ(call("finalize_engagement"), "resolved null");
  settle();
  EXPECT_EQ(test_support::read_file(manifest_path().parent_path() / "cull_profile.json"), R"({"profileName":null})");
  EXPECT_EQ(finished_events().back(), profile_failed("eng-1", no_such_file(missing)));
}

// The quarantined copies beside a manifest.
std::vector<std::string> quarantined(const fs::path& manifest) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(manifest.parent_path())) {
    const auto name = entry.path().filename().string();
    if (name.starts_with("manifest.sqlite.corrupt-") && !name.ends_with("-wal") && !name.ends_with("-shm"))
      names.push_back(name);
  }
  return names;
}

// Nobody watches the start-up sweep: a manifest it cannot open is skipped and
// left where it is, so that the engagement's next command reports it as
// corrupt and moves it aside, instead of the engagement reading as empty.
TEST_F(FinalizeFixture, TheStartUpSweepLeavesACorruptManifestToTheNextCommand) {
  make_engagement("finalizing", "", "eng-2");
  fs::create_directories(manifest_path().parent_path());
  test_support::write_damaged_manifest(manifest_path());
  // The bytes are kept to show that the sweep neither repairs nor rewrites the damaged file;
  // checking that it exists would not reveal that.
  const auto original = test_support::read_file(manifest_path());
  runtime::block_on(imaging::finalize::reconcile_orphaned_culls(app()));
  settle();
  EXPECT_EQ(column("recovery_attempts", "eng-2"), "1");  // the others are still resumed
  EXPECT_EQ(finished_events(), std::vector<std::string>{skipped("eng-2")});
  ASSERT_TRUE(fs::exists(manifest_path()));
  EXPECT_EQ(test_support::read_file(manifest_path()), original);
  EXPECT_TRUE(quarantined(manifest_path()).empty());

  const auto answer = call("get_engagement_lifecycle");
  ASSERT_TRUE(answer.starts_with("rejected ")) << answer;
  // "rejected " is nine characters long, so substr(9) leaves the bare JSON of the error.
  EXPECT_EQ(nlohmann::json::parse(answer.substr(9))["code"], "manifest_corrupt") << answer;
  EXPECT_FALSE(fs::exists(manifest_path()));
  EXPECT_EQ(quarantined(manifest_path()).size(), 1U);
}

TEST(ScanSessionIds, ListsTheFoldersThatHoldAManifestUnderAValidId) {
  const test_support::TempDir dir;
  const auto sessions = dir.path() / "sessions";
  const auto with_manifest = [&](const std::string& name) {
    fs::create_directories(sessions / name);
    // An empty file is enough: the scan lists a folder because the manifest is there, not because
    // it can be opened.
    std::ofstream(sessions / name / "manifest.sqlite") << "";
  };
  with_manifest("eng-1");
  with_manifest("has blank");
  with_manifest("has.dot");
  // Marks the length limit from both sides: an id of 129 characters is left out, one of 128 is
  // listed.
  with_manifest(std::string(129, 'a'));
  with_manifest(std::string(128, 'b'));
  fs::create_directories(sessions / "no-manifest");
  std::ofstream(sessions / "plain-file") << "";
  fs::create_directories(dir.path() / "elsewhere");
  std::ofstream(dir.path() / "elsewhere" / "manifest.sqlite") << "";
  // A symbolic link to a folder with a manifest counts like a real folder and is listed under the
  // name of the link.
  fs::create_directory_symlink(dir.path() / "elsewhere", sessions / "linked");

  auto ids = imaging::finalize::scan_session_ids(sessions);
  // Directory iteration has no fixed order, so the ids are sorted before the comparison.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{std::string(128, 'b'), "eng-1", "linked"}));
  EXPECT_TRUE(imaging::finalize::scan_session_ids(dir.path() / "missing").empty());
}

}  // namespace
