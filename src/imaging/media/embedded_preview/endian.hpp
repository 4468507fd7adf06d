/*
 * Assembles integers by shifting single bytes, so neither the host's byte order nor the pointer's
 * alignment affects the result.
 */
#pragma once
// Fixed-width integers from bytes in either order. Callers have already
// checked that the bytes are there.
#include <cstdint>

namespace imaging::media::embedded_preview {

enum class ByteOrder : std::uint8_t { Little, Big };

inline std::uint16_t load_u16(const std::uint8_t* p, ByteOrder order) {
  return order == ByteOrder::Little ? static_cast<std::uint16_t>(p[0] | p[1] << 8)
                                    : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

inline std::uint32_t load_u32(const std::uint8_t* p, ByteOrder order) {
  // Widened to unsigned 32 bits before shifting, because a top byte of 0x80 or more shifted left
  // by 24 would not fit in a signed int.
  const std::uint32_t a = p[0], b = p[1], c = p[2], d = p[3];
  return order == ByteOrder::Little ? a | b << 8 | c << 16 | d << 24 : a << 24 | b << 16 | c << 8 | d;
}

inline std::uint64_t load_u64(const std::uint8_t* p, ByteOrder order) {
  // Each half is already in the requested order, so only their places differ: the first four bytes
  // are the low half in little-endian and the high half in big-endian.
  const std::uint64_t lo = load_u32(p, order), hi = load_u32(p + 4, order);
  return order == ByteOrder::Little ? lo | hi << 32 : lo << 32 | hi;
}

inline std::uint16_t be16(const std::uint8_t* p) { return load_u16(p, ByteOrder::Big); }
inline std::uint32_t be32(const std::uint8_t* p) { return load_u32(p, ByteOrder::Big); }
inline std::uint64_t be64(const std::uint8_t* p) { return load_u64(p, ByteOrder::Big); }

}  // namespace imaging::media::embedded_preview
