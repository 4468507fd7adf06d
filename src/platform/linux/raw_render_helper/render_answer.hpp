#pragma once
// What the RAW render helper writes to its standard output: one fixed header,
// then either the pixels or the reason the file could not be rendered. The
// parent trusts none of it: every field is checked against what it asked for
// and against the bytes that actually arrive.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace platform::linux::raw_render {

enum class AnswerStatus : std::uint32_t {
  Rendered = 0,  // `byte_count` RGB bytes of `width` x `height` pixels follow
  Failed = 1,    // `byte_count` bytes of UTF-8 reason text follow
};

struct AnswerHeader {
  AnswerStatus status = AnswerStatus::Failed;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t byte_count = 0;
};

/// "LFRR", then status, width and height as 32-bit and the byte count as a
/// 64-bit little-endian number.
inline constexpr std::size_t k_answer_header_size = 24;

/// The longest reason text a helper may send; longer claims are refused.
inline constexpr std::size_t k_max_reason_bytes = 1024;

/// The header's bytes.
std::array<std::uint8_t, k_answer_header_size> encode_header(const AnswerHeader& header);

/// The header in `bytes` (exactly `k_answer_header_size` of them), or nothing
/// when the magic or the status is not one this build writes.
std::optional<AnswerHeader> decode_header(std::span<const std::uint8_t> bytes);

}  // namespace platform::linux::raw_render
