/*
 * Checks how a hardware tier is chosen, how a processor name is read from cpuinfo text, and how
 * the result is logged. The first three tests feed fixed inputs to the functions behind detection,
 * while the last one runs detection on the real machine and therefore needs the inference runtime
 * loaded first.
 */
#include "imaging/culling/ml/tier_detection.hpp"

#include <gtest/gtest.h>

#include "imaging/culling/ml/ort_runtime.hpp"
#include "logging/log_capture.hpp"

namespace imaging::culling::ml {
namespace {

struct OverrideCase {
  std::optional<std::string> value;
  HardwareTier tier;
  std::string warning;
};

// The tier stays Bottom even with 17 GiB of memory, and just an exact, case-sensitive name changes
// it. Both an accepted and a refused override log one line, so a quiet run means none was set.
TEST(HardwareTierDetection, IsBottomUnlessOverriddenExactly) {
  const std::vector<OverrideCase> cases = {
      {std::nullopt, HardwareTier::Bottom, ""},
      {"Premium", HardwareTier::Premium, "hardware tier overridden via LUMENFOLD_TIER_OVERRIDE: detected=Bottom overridden=Premium"},
      {"Standard", HardwareTier::Standard, "detected=Bottom overridden=Standard"},
      {"premium", HardwareTier::Bottom,
       "LUMENFOLD_TIER_OVERRIDE=\"premium\" is not a valid tier (expected Premium, Standard, or Bottom); ignoring"},
      {"Premium ", HardwareTier::Bottom, "LUMENFOLD_TIER_OVERRIDE=\"Premium \" is not a valid tier"},
  };
  for (const auto& c : cases) {
    lf_test::LogCapture capture;
    // The memory is given in bytes and comes back as whole GiB, hence 17 below.
    const auto info = tier_info_for("CPU", 17ull << 30, {"CPUExecutionProvider"}, c.value);
    capture.stop();
    EXPECT_EQ(info.tier, c.tier) << c.value.value_or("<unset>");
    // Support for the re-ranker follows the tier after the override, not the detected one.
    EXPECT_EQ(info.vlm_supported, c.tier == HardwareTier::Premium);
    EXPECT_EQ(info.ram_gb, 17u);
    const auto events = capture.events();
    if (c.warning.empty()) {
      EXPECT_TRUE(events.empty());
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_NE(events[0].message.find(c.warning), std::string::npos) << events[0].message;
    }
  }
}

TEST(HardwareTierDetection, ReadsTheFirstProcessorsBrand) {
  // The first model name wins over the later one, and the blanks around it are trimmed while those
  // inside stay.
  EXPECT_EQ(parse_cpu_brand("processor\t: 0\nmodel name\t:  Example CPU @ 3.0GHz \nprocessor : 1\nmodel name : Other\n"),
            "Example CPU @ 3.0GHz");
  EXPECT_EQ(parse_cpu_brand("processor\t: 0\n"), "unknown");
}

TEST(HardwareTierDetection, LogsTheMachineOnOneLine) {
  HardwareTierInfo info;
  info.cpu_brand = "Example CPU";
  info.ram_gb = 16;
  info.execution_providers = {"CPUExecutionProvider", "CoreMLExecutionProvider"};
  EXPECT_EQ(tier_log_line(info),
            "hardware tier: Bottom (cpu: Example CPU, ram: 16 GB, eps: [\"CPUExecutionProvider\", "
            "\"CoreMLExecutionProvider\"], vlm_supported: false)");
  // Reuses the same record to show that an empty provider list prints as a bare pair of brackets.
  info.execution_providers.clear();
  info.tier = HardwareTier::Premium;
  info.vlm_supported = true;
  EXPECT_EQ(tier_log_line(info), "hardware tier: Premium (cpu: Example CPU, ram: 16 GB, eps: [], vlm_supported: true)");
}

TEST(HardwareTierDetection, ListsTheCpuProviderOfTheLoadedRuntime) {
  // Stops here on failure, since the provider list below describes the loaded runtime.
  ASSERT_TRUE(ort_runtime::ensure_loaded());
  const auto info = detect_tier();
  EXPECT_EQ(info.execution_providers, std::vector<std::string>{"CPUExecutionProvider"});
  EXPECT_FALSE(info.cpu_brand.empty());
}

}  // namespace
}  // namespace imaging::culling::ml
