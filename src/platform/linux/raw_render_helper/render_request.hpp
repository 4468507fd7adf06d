#pragma once
// What the program sends a RAW render helper for each file: one fixed
// request, with the file's open descriptor passed beside it, never its path.
// The helper answers each request with one answer (render_answer.hpp) and
// then waits for the next.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::linux::raw_render {

struct RenderRequest {
  std::uint32_t max_pixel_size = 0;  // the longer side's cap; 0: the rendered size
};

/// "LFRQ", then the cap as a 32-bit little-endian number.
inline constexpr std::size_t k_request_size = 8;

std::array<std::uint8_t, k_request_size> encode_request(const RenderRequest& request);

/// The request in `bytes` (exactly `k_request_size` of them), or nothing when
/// they do not start with the magic.
std::optional<RenderRequest> decode_request(std::span<const std::uint8_t> bytes);

}  // namespace platform::linux::raw_render
