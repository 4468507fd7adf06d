/*
 * Detection gathers the first CPU brand in /proc/cpuinfo, the total memory and the runtime's
 * execution providers, and hands them with the LUMENFOLD_TIER_OVERRIDE text to tier_info_for,
 * which builds the record and touches nothing else but the log. The provider list is the only
 * state kept between calls: it is filled on first use and stays for the life of the process, while
 * the other inputs are read afresh each time. tier_log_line turns the finished record into one
 * line of text.
 */
#include "imaging/culling/ml/tier_detection.hpp"

#include <fstream>
#include <sstream>

#include "imaging/culling/ml/ort_api.hpp"
#include "imaging/culling/ml/ort_runtime.hpp"
#include "imaging/culling/ml/runtime_resources.hpp"
#include "logging/log.hpp"

namespace imaging::culling::ml {
namespace {

constexpr std::string_view k_target = "imaging::tier_detection";

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// The CPU provider is listed without asking, so a failed query still yields a usable list; of the
// providers the runtime reports, only CoreML is added.
std::vector<std::string> probe_providers() {
  if (!ort_runtime::ensure_loaded()) return {};
  std::vector<std::string> names = {"CPUExecutionProvider"};
  const OrtApi& api = ort_api::api();
  char** providers = nullptr;
  int count = 0;
  if (OrtStatus* status = api.GetAvailableProviders(&providers, &count)) {
    LF_WARN("imaging::inference", "CoreML EP availability check failed: " + ort_api::take_message(status));
    return names;
  }
  // The array belongs to the runtime, so the names are compared before it is released, with the
  // same count it came with.
  for (int i = 0; i < count; ++i)
    if (std::string_view(providers[i]) == "CoreMLExecutionProvider") names.emplace_back("CoreMLExecutionProvider");
  (void)api.ReleaseAvailableProviders(providers, count);
  return names;
}

}  // namespace

std::string_view tier_text(HardwareTier tier) {
  switch (tier) {
    case HardwareTier::Premium: return "Premium";
    case HardwareTier::Standard: return "Standard";
    case HardwareTier::Bottom: return "Bottom";
  }
  // Reached only by a value outside the enum, such as one cast from an integer.
  return "Bottom";
}

std::optional<HardwareTier> tier_from_text(std::string_view text) {
  // Going through tier_text keeps the two directions in step: what it prints is what is accepted
  // here.
  for (const auto tier : {HardwareTier::Premium, HardwareTier::Standard, HardwareTier::Bottom})
    if (text == tier_text(tier)) return tier;
  return std::nullopt;
}

std::string parse_cpu_brand(std::string_view cpuinfo) {
  std::size_t at = 0;
  while (at < cpuinfo.size()) {
    // npos is the largest size_t, so a last line without a newline ends at the end of the text.
    const std::size_t end = std::min(cpuinfo.find('\n', at), cpuinfo.size());
    const std::string_view line = cpuinfo.substr(at, end - at);
    const std::size_t colon = line.find(':');
    // The whole trimmed key must match, so a plain "model" line is passed over. The value starts
    // after the first colon and may hold more of them.
    if (colon != std::string_view::npos && trim(line.substr(0, colon)) == "model name")
      return std::string(trim(line.substr(colon + 1)));
    at = end + 1;
  }
  return "unknown";
}

const std::vector<std::string>& cached_provider_names() {
  static const std::vector<std::string> names = probe_providers();  // concurrent first callers wait
  return names;
}

HardwareTierInfo tier_info_for(std::string cpu_brand, std::uint64_t total_memory_bytes,
                               std::vector<std::string> providers, const std::optional<std::string>& tier_override) {
  HardwareTierInfo info;
  info.cpu_brand = std::move(cpu_brand);
  // Shifting by 30 divides by 2^30 and rounds down, so one byte short of 16 GiB shows as 15.
  info.ram_gb = total_memory_bytes >> 30;
  info.execution_providers = std::move(providers);
  const HardwareTier detected = HardwareTier::Bottom;
  info.tier = detected;
  if (tier_override) {
    if (const auto tier = tier_from_text(*tier_override)) {
      LF_WARN(k_target, "hardware tier overridden via LUMENFOLD_TIER_OVERRIDE: detected=" +
                            std::string(tier_text(detected)) + " overridden=" + std::string(tier_text(*tier)));
      info.tier = *tier;
    } else {
      LF_WARN(k_target, "LUMENFOLD_TIER_OVERRIDE=" + debug_quoted(*tier_override) +
                            " is not a valid tier (expected Premium, Standard, or Bottom); ignoring");
    }
  }
  // Worked out after the override, so forcing Premium also turns this on.
  info.vlm_supported = info.tier == HardwareTier::Premium;
  return info;
}

HardwareTierInfo detect_tier() {
  std::ifstream in("/proc/cpuinfo");
  std::ostringstream cpuinfo;
  // When the file cannot be opened nothing is copied, and the brand becomes "unknown".
  cpuinfo << in.rdbuf();
  return tier_info_for(parse_cpu_brand(cpuinfo.str()), read_memory().total_bytes, cached_provider_names(),
                       utf8_env("LUMENFOLD_TIER_OVERRIDE"));
}

std::string tier_log_line(const HardwareTierInfo& info) {
  std::string eps = "[";
  for (std::size_t i = 0; i < info.execution_providers.size(); ++i) {
    if (i > 0) eps += ", ";
    eps += debug_quoted(info.execution_providers[i]);
  }
  eps += "]";
  return "hardware tier: " + std::string(tier_text(info.tier)) + " (cpu: " + info.cpu_brand +
         ", ram: " + std::to_string(info.ram_gb) + " GB, eps: " + eps +
         ", vlm_supported: " + (info.vlm_supported ? "true" : "false") + ")";
}

}  // namespace imaging::culling::ml
