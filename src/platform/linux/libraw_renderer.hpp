#pragma once
// The RAW renderer of this platform: LibRaw.
#include "platform/raw_renderer.hpp"

namespace platform::linux {

class LibRawRenderer final : public RawRenderer {
 public:
  base::Result<RenderedRaw, std::string> render(const std::filesystem::path& path,
                                                std::uint32_t max_pixel_size) const override;
};

}  // namespace platform::linux
