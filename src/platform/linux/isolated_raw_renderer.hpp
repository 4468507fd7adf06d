#pragma once
// The RAW renderer of this platform: LibRaw in a helper process of ours, one
// per file, under resource limits. A crash, a hang, a memory balloon or a
// nonsense answer in the helper fails that one file; the program goes on.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/raw_renderer.hpp"

namespace platform::linux {

/// What one render may spend. The defaults leave room for a 50-megapixel
/// sensor rendered at half size, several times over.
struct RawRenderLimits {
  std::uint64_t address_space_bytes = std::uint64_t{2} << 30;
  std::uint32_t cpu_seconds = 60;  // all of the helper's threads together
  std::chrono::milliseconds wall_time{30'000};
};

class IsolatedRawRenderer final : public RawRenderer {
 public:
  /// The helper's file name.
  static constexpr const char* k_helper_name = "lumenfold-raw-render";

  /// The helper beside the running program's executable.
  static std::filesystem::path default_helper_path();

  explicit IsolatedRawRenderer(std::filesystem::path helper = default_helper_path(), RawRenderLimits limits = {});

  /// Runs the helper on `path` and checks its answer. The helper's own
  /// messages become log records, redacted, never the program's standard
  /// error. Never waits past the wall-time limit; every helper is reaped.
  base::Result<RenderedRaw, std::string> render(const std::filesystem::path& path,
                                                std::uint32_t max_pixel_size) const override;

 private:
  std::filesystem::path helper_;
  RawRenderLimits limits_;
};

}  // namespace platform::linux
