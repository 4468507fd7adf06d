// The driver itself: a case whose answer differs must fail, or the acceptance
// tests would pass whatever the commands did.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "support/temp_dir.hpp"
#include "support/shell_run.hpp"

namespace {

using Run = test_support::ShellRun;

Run run_driver(const std::string& cases_text) {
  test_support::TempDir dir;
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the driver opens it.
  std::ofstream(dir / "probe.cases") << cases_text;
  // Standard error is merged into the output because the driver prints its refusals there and the
  // tests search for them in one string.
  const std::string line = std::string(LF_ACCEPTANCE_PATH) + " " + LF_INVOKE_PATH + " '" +
                           (dir / "probe.cases").string() + "' 2>&1";
  return test_support::run_shell(line);
}

TEST(AcceptanceDriver, PassesMatchingAnswersAndFailsOthers) {
  const auto pass = run_driver(
      "case Resolves\ncall cancel_upload {\"engagementId\": \"e\"}\nresult null\n"
      "case Rejects\ncall no_such_command {}\nerror \"Command no_such_command not found\"\n");
  EXPECT_EQ(pass.status, 0) << pass.out;

  // Each of these differs from what the harness answers in one way.
  for (const auto* text : {
           "case WrongValue\ncall cancel_upload {\"engagementId\": \"e\"}\nresult false\n",
           "case ResolvedNotRejected\ncall cancel_upload {\"engagementId\": \"e\"}\nerror null\n",
           "case RejectedNotResolved\ncall no_such_command {}\nresult \"Command no_such_command not found\"\n",
           "case MissingFixtureFolder\nfixture unclean-exit\ncall scan_directory {\"path\": \"$FIXTURE\"}\nresult null\n",
       }) {
    // The second and third texts expect the right JSON but the wrong kind of answer, so comparing
    // values alone would let them pass. In the last one the fixture makes no folder, so $FIXTURE
    // stays unreplaced and the case fails before the harness starts.
    const auto fail = run_driver(text);
    // Status 1 means a test ran and failed; 2 would mean the driver refused the file.
    EXPECT_EQ(fail.status, 1) << text << fail.out;
    EXPECT_NE(fail.out.find("[  FAILED  ]"), std::string::npos) << fail.out;
  }
}

TEST(AcceptanceDriver, RefusesAMalformedFileOrFixture) {
  // Parsing happens before any test is registered, so the driver exits with 2.
  const auto malformed = run_driver("case A\ncall cancel_upload {}\n");
  EXPECT_EQ(malformed.status, 2);
  EXPECT_NE(malformed.out.find("the last call has no `result` or `error`"), std::string::npos) << malformed.out;

  // A fixture's name is looked up when the case runs, not when the file is parsed, so this is a
  // failed test with status 1.
  const auto unknown = run_driver("case A\nfixture no-such-fixture\ncall cancel_upload {}\nresult null\n");
  EXPECT_EQ(unknown.status, 1);
  // The text stops just before the latest schema number, so a new manifest version does not break
  // this check.
  EXPECT_NE(unknown.out.find("unknown fixture `no-such-fixture`; known: manifest-v0 .. manifest-v"),
            std::string::npos)
      << unknown.out;
}

}  // namespace
