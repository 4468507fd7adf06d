#pragma once
// The machine's hardware tier and the runtime's execution providers. No
// hardware rule raises the tier here: it is Bottom unless
// LUMENFOLD_TIER_OVERRIDE names another.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace imaging::culling::ml {

enum class HardwareTier : std::uint8_t { Premium = 0, Standard = 1, Bottom = 2 };

std::string_view tier_text(HardwareTier tier);
/// The tier named exactly (case matters) by `text`.
std::optional<HardwareTier> tier_from_text(std::string_view text);

struct HardwareTierInfo {
  HardwareTier tier = HardwareTier::Bottom;
  std::string cpu_brand;
  std::vector<std::string> execution_providers;
  std::uint64_t ram_gb = 0;
  bool vlm_supported = false;
};

/// The tier of this machine now. Never fails.
HardwareTierInfo detect_tier();

/// The tier from its parts: Bottom, or the override when it names a tier
/// (warnings, target "imaging::tier_detection", for an override either way).
HardwareTierInfo tier_info_for(std::string cpu_brand, std::uint64_t total_memory_bytes,
                               std::vector<std::string> providers, const std::optional<std::string>& tier_override);

/// The brand of the first processor in /proc/cpuinfo text, blanks trimmed;
/// "unknown" when it lists none.
std::string parse_cpu_brand(std::string_view cpuinfo);

/// The runtime's execution providers, asked once per process: empty when the
/// runtime could not be loaded at that first call.
const std::vector<std::string>& cached_provider_names();

/// "hardware tier: Bottom (cpu: ..., ram: 16 GB, eps: [\"CPUExecutionProvider\"], vlm_supported: false)"
std::string tier_log_line(const HardwareTierInfo& info);

}  // namespace imaging::culling::ml
