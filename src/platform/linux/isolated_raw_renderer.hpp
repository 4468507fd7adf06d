#pragma once
// The RAW renderer of this platform: LibRaw in helper processes of ours,
// kept as a small pool and each under resource limits. A crash, a hang, a
// memory balloon or a nonsense answer in a helper fails that one file; the
// helper is ended and the program goes on.
#include <filesystem>
#include <memory>
#include <string>

#include "platform/linux/raw_helper_process.hpp"
#include "platform/raw_renderer.hpp"

namespace platform::linux {

class IsolatedRawRenderer final : public RawRenderer {
 public:
  /// The helper's file name.
  static constexpr const char* k_helper_name = "lumenfold-raw-render";

  /// The helper beside the running program's executable.
  static std::filesystem::path default_helper_path();

  explicit IsolatedRawRenderer(std::filesystem::path helper = default_helper_path(), RawRenderLimits limits = {});
  ~IsolatedRawRenderer() override;
  IsolatedRawRenderer(IsolatedRawRenderer&&) noexcept;
  IsolatedRawRenderer& operator=(IsolatedRawRenderer&&) noexcept;

  /// Hands `path` to an idle helper (or a new one) and checks its answer.
  /// The helpers' own messages become log records, redacted, never the
  /// program's standard error. Never waits past the wall-time limit; every
  /// helper that ends is reaped. Safe to call from several threads at once.
  base::Result<RenderedRaw, std::string> render(const std::filesystem::path& path,
                                                std::uint32_t max_pixel_size) const override;

 private:
  class Pool;
  std::unique_ptr<Pool> pool_;
};

}  // namespace platform::linux
