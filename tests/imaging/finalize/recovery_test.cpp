#include "imaging/finalize/recovery.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "finalize_fixture.hpp"
#include "runtime/executor.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::FinalizeFixture;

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

std::string exhausted(int n) {
  return R"({"engagementId":"eng-1","outcome":{"kind":"failed","reason":"auto-recovery exhausted after )" +
         std::to_string(n) + R"( attempts"}})";
}

const std::string k_skipped = test_support::k_skipped_outcome;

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

TEST_F(FinalizeFixture, WhileACullRunsEnsureChangesNothing) {
  make_engagement("finalizing", "recovery_attempts = 1");
  auto slot = app().app_state().claim_cull("eng-1");
  ASSERT_TRUE(slot);
  runtime::block_on(imaging::finalize::ensure_cull_running(app(), "eng-1"));
  EXPECT_EQ(column("recovery_attempts"), "1");
  EXPECT_TRUE(finished_events().empty());
}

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

TEST(ScanSessionIds, ListsTheFoldersThatHoldAManifestUnderAValidId) {
  const test_support::TempDir dir;
  const auto sessions = dir.path() / "sessions";
  const auto with_manifest = [&](const std::string& name) {
    fs::create_directories(sessions / name);
    std::ofstream(sessions / name / "manifest.sqlite") << "";
  };
  with_manifest("eng-1");
  with_manifest("has blank");
  with_manifest("has.dot");
  with_manifest(std::string(129, 'a'));
  with_manifest(std::string(128, 'b'));
  fs::create_directories(sessions / "no-manifest");
  std::ofstream(sessions / "plain-file") << "";
  fs::create_directories(dir.path() / "elsewhere");
  std::ofstream(dir.path() / "elsewhere" / "manifest.sqlite") << "";
  fs::create_directory_symlink(dir.path() / "elsewhere", sessions / "linked");

  auto ids = imaging::finalize::scan_session_ids(sessions);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{std::string(128, 'b'), "eng-1", "linked"}));
  EXPECT_TRUE(imaging::finalize::scan_session_ids(dir.path() / "missing").empty());
}

}  // namespace
