/*
 * Checks that cull results are written only while the engagement still accepts them. A
 * CullWriteGuard pairs an engagement id with a callback telling whether the caller's claim is
 * current; the table combines stored states with both answers and sends the guard through a batch
 * write and a single write. The last test covers the related rule for storing a cull outcome,
 * which depends on the engagement state.
 */
#include "cache/manifest/cull_write_guard.hpp"

#include <gtest/gtest.h>

#include "cache/manifest/buckets.hpp"
#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/record_fixture.hpp"
#include "cache/manifest/verdicts.hpp"

namespace {

using namespace cache::manifest;

struct GuardCase {
  std::string name;
  std::optional<std::string> state;  // none: no state row
  // The answer the guard's callback gives, standing for whether another run has taken over the
  // claim.
  bool claim_current;
  bool writes;
};
void PrintTo(const GuardCase& c, std::ostream* out) { *out << c.name; }

class CullWriteGuarded : public test_support::ManifestRecords, public testing::WithParamInterface<GuardCase> {};

TEST_P(CullWriteGuarded, WritesOnlyWhileFinalizingUnderTheCurrentClaim) {
  const auto& c = GetParam();
  add_photo("a");
  add_photo("b");
  if (c.state) {
    ASSERT_TRUE(engagement_state::insert_engagement_state(m(), "eng-1"));
    test_support::execute_sql(path(), "UPDATE engagement_state SET state = '" + *c.state + "';");
  }
  // The callback holds c by reference, which is valid here because the parameter outlives the
  // guard and both calls.
  const CullWriteGuard guard{"eng-1", [&] { return c.claim_current; }};

  const auto bucket = buckets::write_bucket_verdicts_guarded(m(), {{"a", 0.5, CullDecision::Kept, 5, std::nullopt}},
                                                             {{"a", 2}}, guard);
  // A refused write is still a successful call. The boolean inside tells whether anything was
  // written, so callers must look at both.
  ASSERT_TRUE(bucket) << bucket.error().message();
  EXPECT_EQ(bucket.value(), c.writes);
  // A different photo is used, so this result does not depend on what the batch did to a.
  const auto single =
      verdicts::update_cull_verdict_guarded(m(), "b", std::nullopt, CullDecision::Rejected, -1, std::nullopt, guard);
  ASSERT_TRUE(single);
  EXPECT_EQ(single.value(), c.writes);

  EXPECT_EQ(photo("a").cull_decision, c.writes ? CullDecision::Kept : CullDecision::Pending);
  EXPECT_EQ(photo("a").burst_index, c.writes ? std::optional<std::int64_t>(2) : std::nullopt);
  EXPECT_EQ(photo("b").cull_decision, c.writes ? CullDecision::Rejected : CullDecision::Pending);
  EXPECT_FALSE(m().connection().in_transaction());
}

// Both conditions must hold: a finalizing engagement with a replaced claim is refused, and so is a
// current claim in another state. An engagement without a state row does not block the write.
INSTANTIATE_TEST_SUITE_P(Table, CullWriteGuarded,
                         testing::Values(GuardCase{"Finalizing", "finalizing", true, true},
                                         GuardCase{"NoStateRow", std::nullopt, true, true},
                                         GuardCase{"ResetToCollecting", "collecting", true, false},
                                         GuardCase{"Committed", "finalized", true, false},
                                         GuardCase{"ClaimReplaced", "finalizing", false, false}),
                         [](const auto& info) { return info.param.name; });

// This test shares the fixture but has no parameter, so GetParam must not be used in it.
TEST_F(CullWriteGuarded, TheOutcomeIsStoredOnlyWhileFinalizing) {
  ASSERT_TRUE(engagement_state::insert_engagement_state(m(), "eng-1"));
  const CullOutcome cancelled{CullOutcome::Cancelled{}};
  // The newly inserted row is not finalizing yet, so the call returns false and the outcome stays
  // empty. The same call succeeds once the state is changed below.
  EXPECT_EQ(engagement_state::record_cull_outcome_while_finalizing(m(), "eng-1", cancelled).value(), false);
  EXPECT_FALSE(engagement_state::get_engagement_state(m(), "eng-1").value()->cull_outcome);
  test_support::execute_sql(path(), "UPDATE engagement_state SET state = 'finalizing';");
  EXPECT_EQ(engagement_state::record_cull_outcome_while_finalizing(m(), "eng-1", cancelled).value(), true);
  EXPECT_EQ(engagement_state::get_engagement_state(m(), "eng-1").value()->cull_outcome, cancelled);
}

}  // namespace
