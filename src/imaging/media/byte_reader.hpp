#pragma once
// Decoding untrusted bytes: a cursor over bytes in memory that reads
// integers in either byte order. Offsets and counts come from the file, so
// every read is checked against what is left, and a failed read moves
// nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace imaging::media {

enum class ByteOrder : std::uint8_t { Little, Big };

/// `a + b`, or none when the sum does not fit in 64 bits: two values read
/// from a file can add up to more than any offset.
std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b);

/// A read position in bytes it does not own: they must outlive it.
class ByteReader {
 public:
  ByteReader(std::span<const std::uint8_t> bytes, ByteOrder order) : bytes_(bytes), order_(order) {}

  std::size_t size() const { return bytes_.size(); }
  std::size_t pos() const { return pos_; }
  std::size_t remaining() const { return bytes_.size() - pos_; }
  ByteOrder order() const { return order_; }

  /// Moves to `offset`; false (and no move) past the end.
  bool seek(std::uint64_t offset);
  /// Moves `count` bytes on; false (and no move) past the end.
  bool skip(std::uint64_t count);
  /// The next `length` bytes, or none when fewer are left.
  std::optional<std::span<const std::uint8_t>> take(std::uint64_t length);

  std::optional<std::uint8_t> u8();
  std::optional<std::uint16_t> u16();
  std::optional<std::uint32_t> u32();
  std::optional<std::uint64_t> u64();
  /// An unsigned integer of `size` bytes, as some formats size their fields:
  /// 0 reads nothing and gives 0; 1, 2, 4 and 8 read that many; any other
  /// size is refused.
  std::optional<std::uint64_t> uint(unsigned size);

 private:
  std::optional<std::uint64_t> number(std::size_t size);

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  ByteOrder order_;
};

}  // namespace imaging::media
