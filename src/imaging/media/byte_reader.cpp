/*
 * Checks each read against the bytes left before moving the position, so `pos_` never passes the
 * end and `remaining()` cannot wrap below zero. The integer readers all go through `number`, which
 * gets its bytes from `take` and combines them in the reader's byte order.
 */
#include "imaging/media/byte_reader.hpp"

namespace imaging::media {

std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
  if (a > UINT64_MAX - b) return std::nullopt;
  return a + b;
}

bool ByteReader::seek(std::uint64_t offset) {
  if (offset > bytes_.size()) return false;
  pos_ = static_cast<std::size_t>(offset);
  return true;
}

bool ByteReader::skip(std::uint64_t count) {
  if (count > remaining()) return false;
  pos_ += static_cast<std::size_t>(count);
  return true;
}

std::optional<std::span<const std::uint8_t>> ByteReader::take(std::uint64_t length) {
  if (length > remaining()) return std::nullopt;
  const auto taken = bytes_.subspan(pos_, static_cast<std::size_t>(length));
  pos_ += taken.size();
  return taken;
}

std::optional<std::uint64_t> ByteReader::number(std::size_t size) {
  const auto bytes = take(size);
  if (!bytes) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    // The most significant byte is taken first: the bytes 12 34 (hex) give 0x1234 in Big order,
    // while Little takes index 1 before index 0 and gives 0x3412.
    const std::uint64_t b = (*bytes)[order_ == ByteOrder::Big ? i : size - 1 - i];
    value = value << 8 | b;
  }
  return value;
}

std::optional<std::uint8_t> ByteReader::u8() {
  const auto v = number(1);
  if (!v) return std::nullopt;
  return static_cast<std::uint8_t>(*v);
}

std::optional<std::uint16_t> ByteReader::u16() {
  const auto v = number(2);
  if (!v) return std::nullopt;
  return static_cast<std::uint16_t>(*v);
}

std::optional<std::uint32_t> ByteReader::u32() {
  const auto v = number(4);
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

std::optional<std::uint64_t> ByteReader::u64() { return number(8); }

std::optional<std::uint64_t> ByteReader::uint(unsigned size) {
  // Refused before `number` runs, so an odd width moves nothing.
  if (size != 0 && size != 1 && size != 2 && size != 4 && size != 8) return std::nullopt;
  return number(size);
}

}  // namespace imaging::media
