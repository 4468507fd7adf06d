/*
 * Packs the answer header into a fixed 24-byte block and reads it back, with both directions
 * relying on the same little-endian helpers and offsets (magic 0, status 4, width 8, height 12,
 * byte count 16), so a layout change must be made in both.
 */
#include "platform/linux/raw_render_helper/render_answer.hpp"

namespace platform::linux::raw_render {
namespace {

constexpr std::array<std::uint8_t, 4> k_magic = {'L', 'F', 'R', 'R'};

void put(std::uint8_t* at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t get(const std::uint8_t* at, int bytes) {
  std::uint64_t value = 0;
  // Widened before the shift, because a byte promoted to int cannot be shifted by the 32 to 56
  // bits an 8-byte field needs.
  for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  return value;
}

}  // namespace

std::array<std::uint8_t, k_answer_header_size> encode_header(const AnswerHeader& header) {
  std::array<std::uint8_t, k_answer_header_size> out{};
  for (std::size_t i = 0; i < k_magic.size(); ++i) out[i] = k_magic[i];
  put(&out[4], static_cast<std::uint32_t>(header.status), 4);
  put(&out[8], header.width, 4);
  put(&out[12], header.height, 4);
  put(&out[16], header.byte_count, 8);
  return out;
}

std::optional<AnswerHeader> decode_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != k_answer_header_size) return std::nullopt;
  for (std::size_t i = 0; i < k_magic.size(); ++i)
    if (bytes[i] != k_magic[i]) return std::nullopt;
  const auto status = get(&bytes[4], 4);
  // Tested before the cast, so callers only see the two named statuses. Width, height and byte
  // count are returned unchecked.
  if (status != static_cast<std::uint32_t>(AnswerStatus::Rendered) &&
      status != static_cast<std::uint32_t>(AnswerStatus::Failed))
    return std::nullopt;
  return AnswerHeader{static_cast<AnswerStatus>(status), static_cast<std::uint32_t>(get(&bytes[8], 4)),
                      static_cast<std::uint32_t>(get(&bytes[12], 4)), get(&bytes[16], 8)};
}

}  // namespace platform::linux::raw_render
