/*
 * Asks the renderer for an RGB image and passes it on only if its sides and buffer size hold up;
 * either failure logs a warning and returns nothing.
 */
#include "imaging/media/os_raw_decode.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "logging/log.hpp"
#include "platform/raw_renderer.hpp"

namespace imaging::media::os_raw_decode {
namespace {
constexpr std::string_view k_log_target = "imaging::os_raw_decode";
constexpr std::uint64_t k_max_side = 16384;
}  // namespace

bool is_usable_size(Size size, std::uint32_t max_pixel_size) {
  // The 64-bit factor keeps the doubling from wrapping. A request of 3000 allows sides up to 6000;
  // one of 10000 is capped at 16384.
  const std::uint64_t limit = std::min<std::uint64_t>(2ULL * max_pixel_size, k_max_side);
  return size.width >= 1 && size.height >= 1 && size.width <= limit && size.height <= limit;
}

std::optional<Image> decode_preview(const platform::RawRenderer& renderer, const std::filesystem::path& path,
                                    std::uint32_t max_pixel_size) {
  auto rendered = renderer.render(path, max_pixel_size);
  if (!rendered) {
    LF_WARN(k_log_target, "LibRaw could not render " + base::display_path(path) + ": " + rendered.error());
    return std::nullopt;
  }
  Image image{rendered.value().width, rendered.value().height, 3, std::move(rendered).value().rgb};
  // The renderer's output is checked before callers index pixels by the stated width and height.
  if (!is_usable_size(image.size(), max_pixel_size) || !image.is_consistent()) {
    LF_WARN(k_log_target, "LibRaw produced an unusable image for " + base::display_path(path));
    return std::nullopt;
  }
  return image;
}

}  // namespace imaging::media::os_raw_decode
