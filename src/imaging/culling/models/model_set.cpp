/*
 * Builds the models of one cull run. A face model that is absent or cannot be pooled fails the
 * whole load, while a re-ranker that is unset, refused or fails to load only leaves the run
 * without one. The re-ranker's gates run from plain checks to the permit, which may have to be
 * waited for and comes from the shared application state. Cancellation during that wait is the one
 * re-ranker outcome returned as an error, and it drops the four pools already built.
 */
#include "imaging/culling/models/model_set.hpp"

#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#include "logging/log.hpp"

namespace imaging::culling::models {
namespace {

constexpr std::string_view k_target = "imaging::culling";
constexpr std::uint64_t k_vlm_peak_mib = 12288;

errors::ImagingError missing(std::string what) {
  return errors::ImagingError(errors::ImagingError::ModelFileMissing{std::move(what)});
}

// Computes a * b + c, but stops at the largest value instead of wrapping. A wrapped sum would look
// small and let a huge pool through the memory gate.
std::uint64_t saturating_mul_add(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  // Tested by division before multiplying, as the product itself could wrap: with a = 2^63 and b =
  // 2, max / b is 2^63 - 1, so the result is max.
  if (b != 0 && a > max / b) return max;
  const std::uint64_t product = a * b;
  return product > max - c ? max : product + c;
}

std::filesystem::path prompts_dir() {
  if (const char* configured = std::getenv("PROMPTS_DIR")) return configured;
  // The error_code form makes an unreadable link fall through to the relative directory instead of
  // throwing.
  std::error_code ec;
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec && executable.has_parent_path()) return executable.parent_path() / "prompts";
  return "prompts";
}

// This system has no re-ranker to load.
base::Result<ml::VlmRanker, errors::ImagingError> load_ranker_model(const std::filesystem::path&) {
  return base::fail(missing("the vision-language re-ranker is not available in this system"));
}

}  // namespace

base::Result<std::optional<LoadedVlmRanker>, errors::ImagingError> load_vlm_ranker(
    const CullModelPaths& paths, const ml::ResourceBudget& budget, ml::HardwareTier tier, lib::AppState& state,
    std::string_view engagement_id) {
  if (!paths.vlm) return std::optional<LoadedVlmRanker>();
  if (tier != ml::HardwareTier::Premium) {
    LF_INFO(k_target, "VLM_MODEL_PATH is set but hardware tier is " + std::string(ml::tier_text(tier)) +
                          " (Premium required to load); skipping VLM load — cull proceeds score-order");
    return std::optional<LoadedVlmRanker>();
  }
  const std::uint64_t pool = budget.session_pool_size;
  // The face sessions are counted in because available_bytes is taken from the budget as given,
  // not measured again after the pools were built.
  const std::uint64_t need = saturating_mul_add(pool, ml::k_session_mib, k_vlm_peak_mib);
  const std::uint64_t available_mib = budget.available_bytes >> 20;
  // A fifth of the memory is held back. With no sessions, 15360 MiB available gives 12288, which
  // equals the need and passes; one MiB less is refused.
  const double have_mib = static_cast<double>(available_mib) * static_cast<double>(0.8f);
  // Converting a negative double, or one of 2^64 or more, to an unsigned 64-bit integer is
  // undefined, so both ends are clamped first.
  const std::uint64_t have = have_mib >= 18446744073709551616.0 ? std::numeric_limits<std::uint64_t>::max()
                             : have_mib > 0                     ? static_cast<std::uint64_t>(have_mib)
                                                                : 0;
  if (have < need) {
    LF_WARN(k_target, "refusing VLM load: ONNX pool (" + std::to_string(pool) + " sessions, ~" +
                          std::to_string(saturating_mul_add(pool, ml::k_session_mib, 0)) + " MB) + VLM peak (~" +
                          std::to_string(k_vlm_peak_mib) + " MB) would exceed 80% of " +
                          std::to_string(available_mib) + " MB available memory; cull proceeds score-order");
    return std::optional<LoadedVlmRanker>();
  }
  // Asked for only after the tier and memory gates, so a load that would be refused anyway never
  // waits for or holds the permit.
  auto permit = state.acquire_vlm_permit(engagement_id);
  if (!permit) {
    LF_INFO(k_target, "VLM load cancelled for engagement=" + std::string(engagement_id) +
                          " while waiting for the global VLM residence permit");
    return base::fail(errors::ImagingError(errors::ImagingError::PipelineCancelled{}));
  }
  const auto prompts = prompts_dir();
  LF_INFO(k_target, "loading VLM re-ranker from " + paths.vlm->string() + " (prompts " + prompts.string() + ")");
  auto ranker = load_ranker_model(*paths.vlm);
  if (!ranker) {
    permit.reset();  // given back before the cull goes on without it
    LF_WARN(k_target, "VLM load failed (" + ranker.error().message() +
                          "); cull proceeds score-order without VLM re-ranking");
    return std::optional<LoadedVlmRanker>();
  }
  // Set here because the loader is given the model path alone.
  ranker.value().prompts_dir = prompts;
  // The permit moves into the result beside the ranker, so it is held until the caller drops them
  // both.
  return std::optional<LoadedVlmRanker>(LoadedVlmRanker{std::move(ranker).value(), std::move(*permit)});
}

base::Result<ModelSet, errors::ImagingError> load_models(const CullModelPaths& paths,
                                                         const ml::ResourceBudget& budget, ml::HardwareTier tier,
                                                         lib::AppState& state, std::string_view engagement_id) {
  // All four paths are checked before the first pool is built, so a missing setting is reported
  // without loading anything.
  if (!paths.detector) return base::fail(missing("CenterFace model path not configured"));
  if (!paths.landmarker) return base::fail(missing("Face Landmarker model path not configured"));
  if (!paths.eye_state) return base::fail(missing("Eye-state classifier model path not configured"));
  if (!paths.expression) return base::fail(missing("Expression classifier model path not configured"));
  const std::size_t n = budget.session_pool_size;
  auto detector = ml::ModelHandle<ml::CenterFaceModel>::pool_sized(n, *paths.detector);
  if (!detector) return base::fail(std::move(detector).error());
  auto landmarker = ml::ModelHandle<ml::FaceLandmarkerModel>::pool_sized(n, *paths.landmarker);
  if (!landmarker) return base::fail(std::move(landmarker).error());
  auto eye_state = ml::ModelHandle<ml::EyeStateClassifier>::pool_sized(n, *paths.eye_state);
  if (!eye_state) return base::fail(std::move(eye_state).error());
  auto expression = ml::ModelHandle<ml::ExpressionClassifier>::pool_sized(n, *paths.expression);
  if (!expression) return base::fail(std::move(expression).error());
  auto vlm = load_vlm_ranker(paths, budget, tier, state, engagement_id);
  if (!vlm) return base::fail(std::move(vlm).error());
  // The values follow the member order of ModelSet, which must change together with this line.
  return ModelSet{std::move(detector).value(), std::move(landmarker).value(), std::move(eye_state).value(),
                  std::move(expression).value(), std::move(vlm).value()};
}

}  // namespace imaging::culling::models
