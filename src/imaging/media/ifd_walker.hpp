#pragma once
// The one walk of TIFF image file directories (IFDs), shared by container
// inspection and the EXIF reader, with one set of limits. A walk reads the
// directories and the values asked for, never image data.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/byte_reader.hpp"
#include "imaging/media/byte_source.hpp"

namespace imaging::media::ifd {

// Cameras write a handful of IFDs with a few dozen entries each and values
// of a few hundred bytes; these bounds sit far above that and keep a hostile
// file's walk short.
/// Entries one IFD may declare; more fails that IFD.
inline constexpr std::uint16_t k_max_entries = 1024;
/// IFDs one walk tries, over its chains and sub-IFDs together, which bounds
/// every chain too.
inline constexpr std::size_t k_max_ifds = 32;
/// Sub-IFD offsets one entry may list.
inline constexpr std::uint32_t k_max_sub_ifds = 16;
/// Sub-IFD levels below the first chain.
inline constexpr int k_max_depth = 3;
/// The largest value read out of line; a larger one (a maker note, an
/// embedded profile) is left out.
inline constexpr std::uint64_t k_max_value_bytes = 65'536;
/// Bytes one walk reads, directories and values together.
inline constexpr std::uint64_t k_byte_budget = 1'048'576;

/// TIFF field types.
namespace type {
inline constexpr std::uint16_t k_byte = 1;
inline constexpr std::uint16_t k_ascii = 2;
inline constexpr std::uint16_t k_short = 3;
inline constexpr std::uint16_t k_long = 4;
inline constexpr std::uint16_t k_rational = 5;
inline constexpr std::uint16_t k_sbyte = 6;
inline constexpr std::uint16_t k_undefined = 7;
inline constexpr std::uint16_t k_sshort = 8;
inline constexpr std::uint16_t k_slong = 9;
inline constexpr std::uint16_t k_srational = 10;
inline constexpr std::uint16_t k_float = 11;
inline constexpr std::uint16_t k_double = 12;
inline constexpr std::uint16_t k_ifd = 13;
/// Bytes per value, 0 for a type this reader does not know.
std::uint32_t size_of(std::uint16_t type);
}  // namespace type

/// The first 8 bytes of a TIFF structure.
struct Header {
  ByteOrder order = ByteOrder::Little;
  std::uint16_t magic = 0;  // 42 for standard TIFF; RAW formats put their own here
  std::uint32_t first_ifd = 0;
};

/// The header in `bytes`, or none when they are fewer than 8 or do not start
/// with a byte-order mark ("II" or "MM").
std::optional<Header> parse_header(std::span<const std::uint8_t> bytes);

/// One directory entry; its value field is still in the file's byte order.
struct Entry {
  std::uint16_t tag = 0;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::array<std::uint8_t, 4> field{};  // the value when it fits, else its offset
};

/// One IFD as a walk reached it.
struct Ifd {
  std::uint32_t offset = 0;
  int depth = 0;       // 0 on the first chain, one more per sub-IFD level
  bool first = false;  // the walk's first IFD (IFD0)
  std::vector<Entry> entries;
};

/// Why a walk failed: its first IFD could not be read.
struct WalkError {
  enum class Kind : std::uint8_t {
    Unreadable,      // its bytes lie outside the data, or reading failed
    TooManyEntries,  // it declares more than k_max_entries
  };
  Kind kind;
  errors::ImagingError error;  // a RawDecode naming the fault, or the read's FileIo
};

/// Says which sub-IFDs of a visited IFD to walk into.
using Visit = std::function<std::vector<std::uint32_t>(const Ifd&)>;

/// Walks one source; the byte budget is shared by everything it reads. Not
/// safe to share between threads.
class Walker {
 public:
  Walker(const ByteSource& source, ByteOrder order) : source_(source), order_(order) {}

  ByteOrder order() const { return order_; }

  /// Visits IFDs depth first from the one at `first`. `visit` returns the
  /// offsets of the sub-IFDs to walk into, last listed first, down to
  /// k_max_depth levels; with `follow_chains` each IFD's next IFD comes after
  /// them. Each offset is visited once, so a loop ends; at most k_max_ifds
  /// are tried and k_byte_budget bytes read. Fails only when the first IFD
  /// cannot be read; a later IFD that cannot is skipped.
  base::Result<void, WalkError> walk(std::uint32_t first, bool follow_chains, const Visit& visit);

  /// The value bytes of `entry`: its field when they fit in four bytes, else
  /// read at the offset the field holds. None for a type of unknown size, a
  /// value over k_max_value_bytes or past what is left of the budget, or one
  /// outside the data.
  std::optional<std::vector<std::uint8_t>> value(const Entry& entry);

  /// The offsets a sub-IFD entry lists: 1 to k_max_sub_ifds values of type
  /// LONG or IFD; empty for any other entry, or when they cannot be read.
  std::vector<std::uint32_t> pointers(const Entry& entry);

  /// The one SHORT or LONG value of an entry whose count is 1.
  std::optional<std::uint32_t> single_value(const Entry& entry) const;

 private:
  base::Result<Ifd, WalkError> read_ifd(std::uint32_t offset, bool with_next, std::uint32_t& next);

  const ByteSource& source_;
  ByteOrder order_;
  std::uint64_t budget_ = k_byte_budget;
};

}  // namespace imaging::media::ifd
