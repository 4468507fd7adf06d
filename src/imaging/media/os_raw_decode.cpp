#include "imaging/media/os_raw_decode.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "logging/log.hpp"
#include "platform/raw_render.hpp"

namespace imaging::media::os_raw_decode {
namespace {
constexpr std::string_view k_log_target = "imaging::os_raw_decode";
constexpr std::uint64_t k_max_side = 16384;
}  // namespace

bool is_usable_size(Size size, std::uint32_t max_pixel_size) {
  const std::uint64_t limit = std::min<std::uint64_t>(2ULL * max_pixel_size, k_max_side);
  return size.width >= 1 && size.height >= 1 && size.width <= limit && size.height <= limit;
}

std::optional<Image> decode_preview(const std::filesystem::path& path, std::uint32_t max_pixel_size) {
  auto rendered = platform::render_raw(path, max_pixel_size);
  if (!rendered) {
    LF_WARN(k_log_target, "LibRaw could not render " + base::display_path(path) + ": " + rendered.error());
    return std::nullopt;
  }
  Image image = std::move(rendered).value();
  if (!is_usable_size(image.size(), max_pixel_size) || image.channels != 3 ||
      image.pixels.size() < static_cast<std::size_t>(image.width) * image.height * 3) {
    LF_WARN(k_log_target, "LibRaw produced an unusable image for " + base::display_path(path));
    return std::nullopt;
  }
  return image;
}

}  // namespace imaging::media::os_raw_decode
