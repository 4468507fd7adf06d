/*
 * Checks loading of the four required models into session pools, and the separate gate in front of
 * the optional vision-language re-ranker. Missing paths are reported before a model is opened, and
 * a broken file gives a different error kind. The re-ranker passes through tier, memory and
 * residence permit in turn; a refusal there yields success with an empty value, so the cull goes
 * on, whereas cancellation is an error. The permit and the cancel flags live in the AppState, so a
 * fresh one per gate case keeps the cases apart.
 */
#include "imaging/culling/models/model_set.hpp"

#include <gtest/gtest.h>

#include "logging/log_capture.hpp"
#include "support/test_models.hpp"

namespace imaging::culling::models {
namespace {

using test_support::test_model;

// Paths of loadable test models, with the last member, the re-ranker's path, left unset. Tests
// start from this and spoil one member.
CullModelPaths all_four() {
  return {test_model("detector.onnx"), test_model("landmarker.onnx"), test_model("open_closed_eye.onnx"),
          test_model("expression_equal.onnx"), std::nullopt};
}

// The default of 64 GiB leaves the memory gate open: 80% of it is about 52,000 MiB, far above the
// 12,528 MiB that two sessions and the re-ranker need.
ml::ResourceBudget budget(unsigned sessions, std::uint64_t available_bytes = 64ull << 30) {
  ml::ResourceBudget b;
  b.session_pool_size = sessions;
  b.available_bytes = available_bytes;
  return b;
}

TEST(ModelSet, LoadsFourPoolsOfTheBudgetsSize) {
  lib::AppState state;
  const auto set = load_models(all_four(), budget(2), ml::HardwareTier::Bottom, state, "eng-1");
  ASSERT_TRUE(set) << set.error().message();
  EXPECT_EQ(set->detector.size(), 2u);
  EXPECT_EQ(set->landmarker.size(), 2u);
  EXPECT_EQ(set->eye_state.size(), 2u);
  EXPECT_EQ(set->expression.size(), 2u);
  EXPECT_FALSE(set->vlm);
}

// Each case but the first has a detector path set, though to no real file. Getting the message
// about the later model shows that all paths are checked for presence before the detector is
// opened. With everything absent, the detector is the one named.
TEST(ModelSet, NamesTheFirstMissingPathBeforeLoadingAnything) {
  struct Case {
    std::string name;
    CullModelPaths paths;
    std::string message;
  };
  auto no_landmarker = all_four();
  no_landmarker.landmarker.reset();
  auto no_eye = all_four();
  no_eye.eye_state.reset();
  auto no_expression = all_four();
  no_expression.expression.reset();
  // A runtime that cannot be found would fail the loading itself: the checks
  // come first.
  for (auto* paths : {&no_landmarker, &no_eye, &no_expression}) paths->detector = "/nonexistent/detector.onnx";
  const std::vector<Case> cases = {
      {"AllAbsent", {}, "Required model file is missing or path not configured: CenterFace model path not configured"},
      {"Landmarker", no_landmarker,
       "Required model file is missing or path not configured: Face Landmarker model path not configured"},
      {"EyeState", no_eye,
       "Required model file is missing or path not configured: Eye-state classifier model path not configured"},
      {"Expression", no_expression,
       "Required model file is missing or path not configured: Expression classifier model path not configured"},
  };
  lib::AppState state;
  for (const auto& c : cases) {
    const auto set = load_models(c.paths, budget(1), ml::HardwareTier::Bottom, state, "eng-1");
    ASSERT_FALSE(set) << c.name;
    EXPECT_EQ(set.error().kind(), errors::ImagingErrorKind::ModelFileMissing) << c.name;
    EXPECT_EQ(set.error().message(), c.message) << c.name;
  }
}

TEST(ModelSet, ACorruptExpressionModelFailsTheLoad) {
  auto paths = all_four();
  // The other three models are good and the path is set, so the failure comes from reading this
  // file and its kind is ModelLoad, not ModelFileMissing.
  paths.expression = test_model("random_bytes.onnx");
  lib::AppState state;
  const auto set = load_models(paths, budget(1), ml::HardwareTier::Bottom, state, "eng-1");
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().kind(), errors::ImagingErrorKind::ModelLoad);
}

struct GateCase {
  std::string name;
  ml::HardwareTier tier;
  std::uint64_t available_bytes;
  bool cancelled_while_waiting;
  std::string log;  // the line that explains the outcome
};

// The cases follow the order of the gates, each passing the ones before it. The log line is what
// tells them apart, as the first three return the same empty value.
TEST(ModelSet, TheReRankerIsGatedAndNeverLoads) {
  const std::vector<GateCase> cases = {
      {"NotPremium", ml::HardwareTier::Standard, 64ull << 30, false,
       "VLM_MODEL_PATH is set but hardware tier is Standard (Premium required to load); skipping VLM load"},
      // 2 sessions need 240 + 12288 MiB; 80% of 15,000 MiB is 12,000.
      {"TooLittleMemory", ml::HardwareTier::Premium, 15000ull << 20, false,
       "refusing VLM load: ONNX pool (2 sessions, ~240 MB) + VLM peak (~12288 MB) would exceed 80% of 15000 MB "
       "available memory; cull proceeds score-order"},
      {"NoReRankerInThisSystem", ml::HardwareTier::Premium, 64ull << 30, false,
       "VLM load failed (Required model file is missing or path not configured: the vision-language re-ranker is "
       "not available in this system); cull proceeds score-order without VLM re-ranking"},
      {"CancelledWhileWaiting", ml::HardwareTier::Premium, 64ull << 30, true,
       "VLM load cancelled for engagement=eng-1 while waiting for the global VLM residence permit"},
  };
  for (const auto& c : cases) {
    lib::AppState state;
    auto paths = all_four();
    // No file is needed at this path, because it just has to be set for the gates to be tried.
    paths.vlm = "/models/vlm.gguf";
    // Declared outside the branch so that the permit stays taken during the call, and after the
    // state so that it is released before the state is destroyed.
    std::optional<runtime::Semaphore::Permit> held;
    if (c.cancelled_while_waiting) {
      // Takes the single permit, so the loader has to wait. The flag set next, under the same
      // engagement id as the call, is what ends that wait.
      held.emplace(std::move(state.vlm_permit()->try_acquire()).value());
      state.cancel_flag_for("eng-1")->store(true);
    }
    lf_test::LogCapture capture;
    const auto ranker = load_vlm_ranker(paths, budget(2, c.available_bytes), c.tier, state, "eng-1");
    capture.stop();
    if (c.cancelled_while_waiting) {
      ASSERT_FALSE(ranker) << c.name;
      EXPECT_EQ(ranker.error().kind(), errors::ImagingErrorKind::PipelineCancelled);
    } else {
      ASSERT_TRUE(ranker) << c.name;
      // Success with nothing inside: the caller carries on in score order.
      EXPECT_FALSE(ranker.value()) << c.name;
      EXPECT_EQ(state.vlm_permit()->available_permits(), 1u) << c.name << ": the permit went back";
    }
    bool found = false;
    // Searches all the captured lines, since other messages may be logged around the expected one.
    for (const auto& event : capture.events()) found |= event.message.find(c.log) != std::string::npos;
    EXPECT_TRUE(found) << c.name;
  }
  lib::AppState state;
  // Premium tier and ample memory, so the unset path alone explains the empty result.
  const auto none = load_vlm_ranker(all_four(), budget(2), ml::HardwareTier::Premium, state, "eng-1");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none.value()) << "no path, no re-ranker";
}

}  // namespace
}  // namespace imaging::culling::models
