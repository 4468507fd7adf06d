/*
 * Pins down the state that the commands share: cull claims, cancel flags and upload and reranker
 * permits. A claim or permit arrives as an optional holding an object, and destroying that object
 * gives it back, so the tests drive the state through lifetimes and `reset()`. Each test builds
 * its own `AppState`, so generations start at 1 and nothing carries over from one test to the
 * next.
 */
#include "lib/app_state.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Generations come from one counter for the whole state, not one per id: A takes 1, B takes 2 and
// A's second claim takes 3.
TEST(AppState, ClaimsAreExclusivePerEngagementAndCountGenerations) {
  lib::AppState state;
  auto first = state.claim_cull("A");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->generation(), 1u);
  EXPECT_FALSE(state.claim_cull("A"));  // refused: uses up no generation
  auto other = state.claim_cull("B");
  ASSERT_TRUE(other);
  EXPECT_EQ(other->generation(), 2u);
  EXPECT_FALSE(state.is_cull_active("a"));  // ids are case-sensitive

  first.reset();
  EXPECT_FALSE(state.is_cull_active("A"));
  EXPECT_TRUE(state.is_cull_active("B"));
  const auto again = state.claim_cull("A");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->generation(), 3u);
}

// A forced release frees the id while the old slot object still exists, so only the generation
// tells the two holders apart.
TEST(AppState, AStaleSlotLeavesANewerClaimInPlace) {
  lib::AppState state;
  auto stale = state.claim_cull("A");
  ASSERT_TRUE(stale);
  state.force_release_cull("A");
  EXPECT_FALSE(state.is_cull_active("A"));
  EXPECT_FALSE(state.is_current_claim("A", 1));
  auto fresh = state.claim_cull("A");
  ASSERT_TRUE(fresh);
  EXPECT_EQ(fresh->generation(), 2u);
  EXPECT_FALSE(state.is_current_claim("A", 1));
  EXPECT_TRUE(state.is_current_claim("A", 2));

  // Generation 1 is destroyed while generation 2 holds the id. A release that matched on the id
  // alone would free the newer claim here.
  stale.reset();
  EXPECT_TRUE(state.is_cull_active("A"));
  fresh.reset();
  EXPECT_FALSE(state.is_cull_active("A"));

  state.force_release_cull("never-claimed");
  EXPECT_FALSE(state.is_cull_active("never-claimed"));
}

TEST(AppState, MovedSlotReleasesOnce) {
  lib::AppState state;
  auto slot = state.claim_cull("A");
  ASSERT_TRUE(slot);
  // Moving out of the optional leaves it engaged, so the `reset()` below still runs the destructor
  // of the emptied slot.
  lib::CullSlot moved = std::move(*slot);
  slot.reset();  // the moved-from slot releases nothing
  EXPECT_TRUE(state.is_cull_active("A"));
  { lib::CullSlot gone = std::move(moved); }
  EXPECT_FALSE(state.is_cull_active("A"));
}

TEST(AppState, OfConcurrentClaimsExactlyOneWins) {
  lib::AppState state;
  constexpr int k_threads = 16;
  // Sized before the threads start, so each thread writes its own element without a lock. The
  // slots also keep the winning claim alive until the count; a claim dropped early could let a
  // second thread win.
  std::vector<std::optional<lib::CullSlot>> slots(k_threads);
  std::promise<void> go;
  const auto start = go.get_future().share();
  std::vector<std::thread> threads;
  for (int i = 0; i < k_threads; ++i) {
    threads.emplace_back([&, i] {
      start.wait();
      slots[i] = state.claim_cull("A");
    });
  }
  go.set_value();
  for (auto& t : threads) t.join();
  int winners = 0;
  for (const auto& s : slots) winners += s.has_value();
  EXPECT_EQ(winners, 1);
}

TEST(AppState, CancelFlagsAreSharedPerEngagement) {
  lib::AppState state;
  // This pointer is kept across the store and the reset below, which shows that both act on the
  // same flag in place instead of swapping in a new one.
  const auto flag = state.cancel_flag_for("E");
  EXPECT_FALSE(flag->load());
  state.cancel_flag_for("E")->store(true);
  EXPECT_TRUE(flag->load());
  EXPECT_FALSE(state.cancel_flag_for("e")->load());
  state.reset_cancel("E");
  EXPECT_FALSE(flag->load());
  state.reset_cancel("new");
  EXPECT_FALSE(state.cancel_flag_for("new")->load());
}

TEST(AppState, StartsWithFourUploadPermitsAndOneRerankerPermit) {
  lib::AppState state;
  EXPECT_EQ(state.upload_permits()->available_permits(), 4u);
  EXPECT_EQ(state.vlm_permit()->available_permits(), 1u);
  EXPECT_EQ(state.inbox_watcher().handle, nullptr);
}

TEST(AppState, RerankerPermitRefusedAtOnceWhenCancelled) {
  lib::AppState state;
  // The permit is free here, so the refusal can only come from the flag.
  state.cancel_flag_for("E")->store(true);
  EXPECT_FALSE(state.acquire_vlm_permit("E"));
  EXPECT_EQ(state.vlm_permit()->available_permits(), 1u);
  EXPECT_TRUE(state.acquire_vlm_permit("other"));
}

TEST(AppState, RerankerPermitWaitsForItsHolder) {
  lib::AppState state;
  auto held = state.acquire_vlm_permit("holder");
  ASSERT_TRUE(held);
  auto waiting = std::async(std::launch::async, [&] { return state.acquire_vlm_permit("E").has_value(); });
  // The timeout is the expected result: it shows that the call is still blocked while `held`
  // exists.
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  held.reset();
  ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
  EXPECT_TRUE(waiting.get());
}

TEST(AppState, RerankerPermitWaitEndsSoonAfterTheCancel) {
  lib::AppState state;
  const auto held = state.acquire_vlm_permit("holder");
  ASSERT_TRUE(held);
  auto waiting = std::async(std::launch::async, [&] { return state.acquire_vlm_permit("E").has_value(); });
  EXPECT_EQ(waiting.wait_for(300ms), std::future_status::timeout);
  // The holder keeps its permit to the end of the test, so only the cancel can end this wait.
  state.cancel_flag_for("E")->store(true);
  ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
  EXPECT_FALSE(waiting.get());
}

}  // namespace
