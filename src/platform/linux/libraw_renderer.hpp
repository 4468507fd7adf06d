#pragma once
// LibRaw inside the calling process. A hostile file can crash, hang or
// corrupt that process, so the program registers IsolatedRawRenderer
// instead; this one remains for tools and to measure what isolation costs.
#include "platform/raw_renderer.hpp"

namespace platform::linux {

class LibRawRenderer final : public RawRenderer {
 public:
  base::Result<RenderedRaw, std::string> render(const std::filesystem::path& path,
                                                std::uint32_t max_pixel_size) const override;
};

}  // namespace platform::linux
