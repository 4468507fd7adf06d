/*
 * Packs a render request into 8 bytes and reads it back, refusing a block of another length or
 * with another magic, while any cap value is accepted.
 */
#include "platform/linux/raw_render_helper/render_request.hpp"

namespace platform::linux::raw_render {
namespace {

constexpr std::array<std::uint8_t, 4> k_magic = {'L', 'F', 'R', 'Q'};

}  // namespace

std::array<std::uint8_t, k_request_size> encode_request(const RenderRequest& request) {
  std::array<std::uint8_t, k_request_size> out{};
  for (std::size_t i = 0; i < k_magic.size(); ++i) out[i] = k_magic[i];
  // Lowest byte first: a cap of 2048 (0x800) becomes 00 08 00 00, and decoding gives 8 << 8 = 2048
  // again.
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(request.max_pixel_size >> (8 * i));
  return out;
}

std::optional<RenderRequest> decode_request(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != k_request_size) return std::nullopt;
  for (std::size_t i = 0; i < k_magic.size(); ++i)
    if (bytes[i] != k_magic[i]) return std::nullopt;
  std::uint32_t cap = 0;
  for (int i = 0; i < 4; ++i) cap |= static_cast<std::uint32_t>(bytes[4 + i]) << (8 * i);
  return RenderRequest{cap};
}

}  // namespace platform::linux::raw_render
