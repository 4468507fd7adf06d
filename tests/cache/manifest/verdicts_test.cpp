/*
 * Checks the functions that record cull decisions on photos. Each test seeds rows with add_photo,
 * sets their columns with raw SQL through set, calls one function and reads the rows back.
 * Together they pin these rules: a decision made by override_pick or promote_burst_sibling also
 * sets the matching rating and the manual flag, a kept pick demotes the student's other keepers in
 * the burst, and update_cull_verdict leaves the manual flag alone. An unknown photo is an error
 * that changes nothing.
 */
#include "cache/manifest/verdicts.hpp"

#include <gtest/gtest.h>

#include <map>

#include "cache/manifest/record_fixture.hpp"

namespace {

using namespace cache::manifest;
using test_support::ManifestRecords;

class Verdicts : public ManifestRecords {};

// Keepers around the picked photo: the same student and burst (one of them
// decided by hand), a rejected one there, another burst, another student in
// the same burst, and a photo without a student in the same burst.
struct PickCase {
  std::string name;
  // Holds SQL source, so text needs its own quotes ('S') and NULL stands without any.
  std::string student;  // SQL value of the picked photo's student
  std::string burst;    // and of its burst
  std::vector<std::string> demoted;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in PickCase's namespace.
// Without it, a failing case would be shown as raw bytes.
void PrintTo(const PickCase& c, std::ostream* out) { *out << c.name; }

// Verdicts already derives from testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class OverridePickKept : public Verdicts, public testing::WithParamInterface<PickCase> {};

TEST_P(OverridePickKept, DemotesOnlyTheOtherKeepersOfTheSameStudentAndBurst) {
  // Measured against a pick with student 'S' and burst 2, "k1" and "k2" match fully and the others
  // each miss on one point. "r" is already rejected and must not be touched, or it would gain a
  // rating and the manual flag.
  const std::map<std::string, std::string> others = {
      {"k1", "bucket_student_id = 'S', burst_index = 2, cull_decision = 'kept', xmp_rating = 5"},
      {"k2", "bucket_student_id = 'S', burst_index = 2, cull_decision = 'kept', manually_decided = 1"},
      {"r", "bucket_student_id = 'S', burst_index = 2, cull_decision = 'rejected'"},
      {"b3", "bucket_student_id = 'S', burst_index = 3, cull_decision = 'kept'"},
      {"t2", "bucket_student_id = 'T', burst_index = 2, cull_decision = 'kept'"},
      {"n2", "bucket_student_id = NULL, burst_index = 2, cull_decision = 'kept'"},
  };
  add_photo("pick");
  set("pick", "bucket_student_id = " + GetParam().student + ", burst_index = " + GetParam().burst);
  std::map<std::string, PhotoRow> before;
  for (const auto& [id, values] : others) {
    add_photo(id);
    set(id, values);
    // Read after set, so any later difference comes from override_pick alone.
    before[id] = photo(id);
  }

  ASSERT_TRUE(verdicts::override_pick(m(), "pick", CullDecision::Kept));
  const auto picked = photo("pick");
  EXPECT_EQ(picked.cull_decision, CullDecision::Kept);
  EXPECT_EQ(picked.xmp_rating, 5);
  EXPECT_TRUE(picked.manually_decided);
  for (const auto& [id, old] : before) {
    const auto now = photo(id);
    const bool demoted =
        std::find(GetParam().demoted.begin(), GetParam().demoted.end(), id) != GetParam().demoted.end();
    if (!demoted) {
      // Compares the row as a whole, so even a changed time stamp on an uninvolved photo fails.
      EXPECT_EQ(now, old) << id;
      continue;
    }
    EXPECT_EQ(now.cull_decision, CullDecision::Rejected) << id;
    EXPECT_EQ(now.xmp_rating, -1) << id;
    EXPECT_TRUE(now.manually_decided) << id;
    EXPECT_EQ(now.updated_at, picked.updated_at) << id;  // one time stamp per call
  }
}

// A missing student or burst groups with nothing. In NoStudent the pick and "n2" both have a NULL
// student and burst 2, yet "n2" stays kept, so NULL must not be treated as equal to NULL.
INSTANTIATE_TEST_SUITE_P(Cases, OverridePickKept,
                         testing::Values(PickCase{"SameStudentAndBurst", "'S'", "2", {"k1", "k2"}},
                                         PickCase{"NoBurst", "'S'", "NULL", {}},
                                         PickCase{"NoStudent", "NULL", "2", {}}),
                         [](const auto& info) { return info.param.name; });

TEST_F(Verdicts, OverridePickStoresTheRatingOfEachDecisionAndMarksItManual) {
  // Each row starts with rating 5, so an empty rating afterwards shows that the old one was
  // cleared and not merely left unset.
  const std::vector<std::pair<CullDecision, std::optional<std::int64_t>>> cases = {
      {CullDecision::Rejected, -1}, {CullDecision::Pending, std::nullopt}, {CullDecision::Undecided, std::nullopt}};
  for (const auto& [decision, rating] : cases) {
    // The decision's label doubles as the photo id, which gives every case its own row.
    const std::string id(to_text(decision));
    add_photo(id);
    set(id, "xmp_rating = 5, cull_decision = 'kept'");
    ASSERT_TRUE(verdicts::override_pick(m(), id, decision));
    const auto row = photo(id);
    EXPECT_EQ(row.cull_decision, decision);
    EXPECT_EQ(row.xmp_rating, rating) << id;
    EXPECT_TRUE(row.manually_decided) << id;
  }
}

TEST_F(Verdicts, OverridePickOfAMissingPhotoWritesNothing) {
  add_photo("k1");
  set("k1", "bucket_student_id = 'S', burst_index = 2, cull_decision = 'kept'");
  // Kept is the decision that also demotes other photos, so "k1" is there as a keeper that must
  // survive the failed call.
  for (const auto decision :
       {CullDecision::Pending, CullDecision::Kept, CullDecision::Rejected, CullDecision::Undecided}) {
    const auto result = verdicts::override_pick(m(), "ghost", decision);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "Photo not found: ghost");
  }
  // Counted over another connection, which sees only committed changes.
  EXPECT_EQ(count("manually_decided = 1"), 0);
  EXPECT_FALSE(m().connection().in_transaction());
}

TEST_F(Verdicts, PromoteBurstSiblingSwapsBothOrNeither) {
  add_photo("keeper");
  add_photo("sibling");
  set("keeper", "cull_decision = 'kept', xmp_rating = 5");
  const auto keeper = photo("keeper");

  const auto missing_sibling = verdicts::promote_burst_sibling(m(), "keeper", "ghost");
  ASSERT_FALSE(missing_sibling);
  EXPECT_EQ(missing_sibling.error().message(), "Photo not found: ghost");
  // The keeper exists and only the sibling is missing, so a demotion made before that is noticed
  // must not remain.
  EXPECT_EQ(photo("keeper"), keeper);
  EXPECT_EQ(verdicts::promote_burst_sibling(m(), "nobody", "sibling").error().message(), "Photo not found: nobody");
  EXPECT_EQ(photo("sibling").cull_decision, CullDecision::Pending);

  ASSERT_TRUE(verdicts::promote_burst_sibling(m(), "keeper", "sibling"));
  EXPECT_EQ(photo("keeper").cull_decision, CullDecision::Rejected);
  EXPECT_EQ(photo("keeper").xmp_rating, -1);
  EXPECT_EQ(photo("sibling").cull_decision, CullDecision::Kept);
  EXPECT_EQ(photo("sibling").xmp_rating, 5);
  EXPECT_TRUE(photo("keeper").manually_decided && photo("sibling").manually_decided);

  // The keeper was rejected by the swap above. Ending as kept means the promotion is applied after
  // the demotion.
  ASSERT_TRUE(verdicts::promote_burst_sibling(m(), "keeper", "keeper"));  // the same id twice ends kept
  EXPECT_EQ(photo("keeper").cull_decision, CullDecision::Kept);
}

TEST_F(Verdicts, CullVerdictWritesTheVerdictOnly) {
  add_photo("p");
  set("p", "manually_decided = 1, burst_index = 7, cull_score = 0.1, face_signals_json = '{}'");
  // Replaces the old score and face signals, while the manual flag and burst index set above must
  // come through unchanged.
  ASSERT_TRUE(verdicts::update_cull_verdict(m(), "p", 0.75, CullDecision::Kept, 5, std::string(R"({"eyes":1})")));
  auto row = photo("p");
  EXPECT_EQ(row.cull_score, 0.75);
  EXPECT_EQ(row.cull_decision, CullDecision::Kept);
  EXPECT_EQ(row.xmp_rating, 5);
  EXPECT_EQ(row.face_signals_json, R"({"eyes":1})");
  EXPECT_TRUE(row.manually_decided);
  EXPECT_EQ(row.burst_index, 7);

  // An empty optional means "store NULL", not "leave as it is": the 0.75, the 5 and the signals
  // from the first call are all cleared.
  ASSERT_TRUE(
      verdicts::update_cull_verdict(m(), "p", std::nullopt, CullDecision::Undecided, std::nullopt, std::nullopt));
  row = photo("p");
  EXPECT_FALSE(row.cull_score || row.xmp_rating || row.face_signals_json);
  EXPECT_EQ(verdicts::update_cull_verdict(m(), "ghost", 1.0, CullDecision::Kept, 5, std::nullopt).error().message(),
            "Photo not found: ghost");
}

}  // namespace
