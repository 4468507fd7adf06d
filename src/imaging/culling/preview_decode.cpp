#include "imaging/culling/preview_decode.hpp"

#include <cstdint>
#include <vector>

#include "base/file_bytes.hpp"
#include "imaging/media/image_decode.hpp"
#include "imaging/media/jpeg_codec.hpp"

namespace imaging::culling {
namespace {

// A preview is a few hundred kilobytes; a file larger than anything the
// decoder would accept is refused before it is read into memory.
constexpr std::uint64_t k_max_preview_bytes = media::jpeg::k_max_decode_bytes;

base::Result<std::vector<std::uint8_t>, std::string> read_preview(const std::filesystem::path& path) {
  auto bytes = base::read_file_bytes(path, k_max_preview_bytes);
  if (bytes) return std::move(bytes).value();
  if (bytes.error().code == std::errc::file_too_large)
    return base::fail(std::string("preview file is larger than any image the decoder accepts"));
  return base::fail(bytes.error().message());
}

}  // namespace

base::Result<media::Image, std::string> decode_preview(const std::filesystem::path& path) {
  const auto format = media::format_for_path(path);
  if (!format) return base::fail(std::string("the image format could not be determined"));
  auto bytes = read_preview(path);
  if (!bytes) return base::fail(std::move(bytes).error());
  auto decoded = media::decode_image(bytes.value(), *format);
  if (!decoded) return base::fail(std::move(decoded).error());
  return std::move(decoded).value().image;
}

}  // namespace imaging::culling
