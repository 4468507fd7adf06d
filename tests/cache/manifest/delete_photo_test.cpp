/*
 * Checks the deletion of a rejected photo, where removing the row and moving its files to the
 * trash must succeed or fail together. The caller supplies the trash step as a callback, which
 * runs inside the transaction, after the row was matched and before the commit. A row that no
 * longer matches means the callback is not run, and a failing callback brings the row back. A
 * separate test checks the warning logged for such a failure.
 */
#include "cache/manifest/delete_photo.hpp"

#include <gtest/gtest.h>

#include "cache/manifest/photos.hpp"
#include "cache/manifest/record_fixture.hpp"
#include "cache/manifest/verdicts.hpp"
#include "logging/log_capture.hpp"

namespace {

using namespace cache::manifest;
using test_support::ManifestRecords;

struct DeleteCase {
  std::string name;
  std::string stored;      // SQL assignments on the photo of "eng-1"
  std::string engagement;  // passed to the call
  // Selects which rejection counts: the cull decision when false, the editor's flag when true.
  bool editor_variant;
  std::optional<std::string> trash_failure;
  DeleteOutcome expected;
};
void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.name; }

class DeletePhotoTransactional : public ManifestRecords, public testing::WithParamInterface<DeleteCase> {};

TEST_P(DeletePhotoTransactional, DeletesOnlyAStillRejectedPhotoWhoseFilesWentToTheTrash) {
  const auto& c = GetParam();
  add_photo("p");
  set("p", c.stored);
  const auto before = photo("p");
  int calls = 0;
  // Starts at -1 so that a step that never ran cannot be mistaken for one that saw 0 rows.
  int rows_seen_by_others = -1;
  // Counts its runs and then returns the failure of the case, if there is one. It refers to locals
  // of the test, which is fine as it is called before the deletion returns.
  const TrashStep trash = [&]() -> base::Result<void, std::string> {
    ++calls;
    rows_seen_by_others = count("id = 'p'");  // the deletion is not committed yet
    if (c.trash_failure) return base::fail(*c.trash_failure);
    return {};
  };

  const auto outcome = delete_photo::delete_photo_transactional(m(), c.engagement, "p", c.editor_variant, trash);
  ASSERT_TRUE(outcome) << outcome.error().message();
  EXPECT_EQ(*outcome, c.expected);
  const bool matched = !std::holds_alternative<DeleteOutcome::NoLongerMatches>(c.expected.value);
  // The step must run exactly once on a match and not at all otherwise, or files of a photo that
  // is to be kept would end up in the trash.
  EXPECT_EQ(calls, matched ? 1 : 0);
  if (matched) {
    EXPECT_EQ(rows_seen_by_others, 1);
  }
  if (std::holds_alternative<DeleteOutcome::Deleted>(c.expected.value)) {
    EXPECT_EQ(count("id = 'p'"), 0);
  } else {
    // The whole row is compared, so a rollback has to restore every field, not merely bring the id
    // back.
    EXPECT_EQ(photo("p"), before);
  }
  EXPECT_FALSE(m().connection().in_transaction());
}

const DeleteOutcome k_deleted{DeleteOutcome::Deleted{}};
const DeleteOutcome k_no_longer{DeleteOutcome::NoLongerMatches{}};

// The two kinds of rejection are independent. EditorRejected is deleted although culling kept it,
// and RejectedOnlyByEditor is refused when the cull decision is asked for. An editor flag of NULL,
// meaning nothing was reported, does not count as rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeletePhotoTransactional,
    testing::Values(
        DeleteCase{"CullRejected", "cull_decision = 'rejected'", "eng-1", false, std::nullopt, k_deleted},
        DeleteCase{"TrashFails", "cull_decision = 'rejected'", "eng-1", false, "Permission denied",
                   DeleteOutcome{DeleteOutcome::TrashFailed{"Permission denied"}}},
        DeleteCase{"CullKept", "cull_decision = 'kept'", "eng-1", false, std::nullopt, k_no_longer},
        DeleteCase{"RebucketedToPending", "cull_decision = 'pending'", "eng-1", false, std::nullopt, k_no_longer},
        DeleteCase{"OtherEngagement", "cull_decision = 'rejected'", "eng-2", false, std::nullopt, k_no_longer},
        DeleteCase{"EditorRejected", "cull_decision = 'kept', editor_rejected = 1", "eng-1", true, std::nullopt,
                   k_deleted},
        DeleteCase{"EditorTrashFails", "editor_rejected = 1", "eng-1", true, "disk gone",
                   DeleteOutcome{DeleteOutcome::TrashFailed{"disk gone"}}},
        DeleteCase{"EditorNotRejected", "cull_decision = 'rejected', editor_rejected = 0", "eng-1", true,
                   std::nullopt, k_no_longer},
        DeleteCase{"EditorNeverReported", "cull_decision = 'rejected', editor_rejected = NULL", "eng-1", true,
                   std::nullopt, k_no_longer},
        DeleteCase{"RejectedOnlyByEditor", "cull_decision = 'kept', editor_rejected = 1", "eng-1", false,
                   std::nullopt, k_no_longer}),
    [](const auto& info) { return info.param.name; });

TEST(DeletePhotoTransactionalLog, ATrashFailureIsReportedOnceAsAWarning) {
  test_support::TempDir dir;
  auto manifest = Manifest::open(dir / "manifest.sqlite");
  ASSERT_TRUE(manifest);
  NewPhotoRow row{"p", "eng-1", "/s", "/t", "/p", "2024", std::nullopt, "{}", std::nullopt, IngestMode::Copy};
  ASSERT_TRUE(photos::insert_photo(*manifest, row));
  // Without this rejection the photo would not match, the trash step would not run and there would
  // be no warning to check.
  ASSERT_TRUE(verdicts::override_pick(*manifest, "p", CullDecision::Rejected));

  // Capturing starts after the setup, so the single event expected below can come only from the
  // deletion.
  lf_test::LogCapture capture;
  const auto outcome = delete_photo::delete_photo_transactional(
      *manifest, "eng-1", "p", false,
      []() -> base::Result<void, std::string> { return base::fail(std::string("busy")); });
  ASSERT_TRUE(outcome);
  capture.stop();
  const auto events = capture.events();
  ASSERT_EQ(events.size(), 1u);
  // A substring search is used because the captured message may hold more text around this part.
  EXPECT_NE(events[0].message.find("[lumenfold_photographer_lib::cache::manifest::photos][WARN] manifest "
                                   "delete_photo_transactional: engagement=eng-1 photo=p trash failed, rolled back: "
                                   "busy"),
            std::string::npos)
      << events[0].message;
}

}  // namespace
