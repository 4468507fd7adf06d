/*
 * Walks the linked directories of a TIFF structure within fixed limits on directories, depth and
 * bytes. The header supplies the byte order and the offset of the first directory; the walk then
 * reads each directory it reaches, hands it to a callback and queues the offsets the callback
 * returns. From inside that callback, a caller can turn entries into values or further offsets
 * with the same walker. Directory tables and out-of-line values draw on one byte budget that is
 * never refilled, so a walker used for a second walk starts with what the first one left.
 */
#include "imaging/media/ifd_walker.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

namespace imaging::media::ifd {
namespace {

constexpr std::uint64_t k_entry_bytes = 12;

WalkError unreadable(errors::ImagingError error) { return {WalkError::Kind::Unreadable, std::move(error)}; }

errors::ImagingError raw_decode(std::string detail) {
  return errors::ImagingError{errors::ImagingError::RawDecode{std::move(detail)}};
}

}  // namespace

std::uint32_t type::size_of(std::uint16_t t) {
  switch (t) {
    case k_byte:
    case k_ascii:
    case k_sbyte:
    case k_undefined: return 1;
    case k_short:
    case k_sshort: return 2;
    case k_long:
    case k_slong:
    case k_float:
    case k_ifd: return 4;
    case k_rational:
    case k_srational:
    case k_double: return 8;
    default: return 0;
  }
}

std::optional<Header> parse_header(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8) return std::nullopt;
  ByteOrder order;
  if (bytes[0] == 'I' && bytes[1] == 'I') {
    order = ByteOrder::Little;
  } else if (bytes[0] == 'M' && bytes[1] == 'M') {
    order = ByteOrder::Big;
  } else {
    return std::nullopt;
  }
  ByteReader in(bytes, order);
  // The two mark bytes are skipped because they set the order in which the magic and offset after
  // them are read.
  in.skip(2);
  Header header{order};
  header.magic = in.u16().value_or(0);
  header.first_ifd = in.u32().value_or(0);
  return header;
}

base::Result<void, WalkError> Walker::walk(std::uint32_t first, bool follow_chains, const Visit& visit) {
  struct Pending {
    std::uint32_t offset;
    int depth;
    bool first;
  };
  // An explicit stack replaces recursion, so nesting in the file cannot deepen the call stack.
  std::vector<Pending> stack{{first, 0, true}};
  std::unordered_set<std::uint32_t> visited;
  while (!stack.empty()) {
    const Pending at = stack.back();
    stack.pop_back();
    if (visited.size() >= k_max_ifds) break;
    // The offset is recorded before the read, so directories that fail to read also count towards
    // k_max_ifds.
    if (!visited.insert(at.offset).second) continue;
    std::uint32_t next = 0;
    auto ifd = read_ifd(at.offset, follow_chains, next);
    if (!ifd) {
      if (at.first) return base::fail(std::move(ifd).error());
      continue;
    }
    ifd->depth = at.depth;
    ifd->first = at.first;
    const std::vector<std::uint32_t> subs = visit(*ifd);
    // The next directory is pushed before the sub-IFDs and so popped after them. With next 500 and
    // subs 100 and 200, the walk goes 200, 100, then 500.
    if (next != 0) stack.push_back({next, at.depth, false});
    if (at.depth < k_max_depth) {
      for (const std::uint32_t sub : subs) stack.push_back({sub, at.depth + 1, false});
    }
  }
  return {};
}

base::Result<Ifd, WalkError> Walker::read_ifd(std::uint32_t offset, bool with_next, std::uint32_t& next) {
  std::array<std::uint8_t, 2> count_bytes{};
  if (budget_ < count_bytes.size()) return base::fail(unreadable(raw_decode("IFD walk is over its byte budget")));
  if (auto ok = source_.read_into(offset, count_bytes, count_bytes.size()); !ok) {
    return base::fail(unreadable(std::move(ok).error()));
  }
  budget_ -= count_bytes.size();
  const std::uint16_t count = ByteReader(count_bytes, order_).u16().value_or(0);
  if (count > k_max_entries) {
    return base::fail(
        WalkError{WalkError::Kind::TooManyEntries, raw_decode("IFD declares " + std::to_string(count) + " entries")});
  }
  // Three entries with a next pointer take 3 * 12 + 4 = 40 bytes. The whole table is checked
  // against the budget before it is read.
  const std::uint64_t length = std::uint64_t{count} * k_entry_bytes + (with_next ? 4 : 0);
  if (length > budget_) return base::fail(unreadable(raw_decode("IFD walk is over its byte budget")));
  const auto table = source_.read_at(std::uint64_t{offset} + 2, length, length);
  if (!table) return base::fail(unreadable(table.error()));
  budget_ -= length;

  ByteReader in(*table, order_);
  Ifd ifd;
  ifd.offset = offset;
  ifd.entries.reserve(count);
  for (std::uint16_t i = 0; i < count; ++i) {
    Entry entry;
    entry.tag = in.u16().value_or(0);
    entry.type = in.u16().value_or(0);
    entry.count = in.u32().value_or(0);
    // The four bytes are copied raw, since only the type and count tell whether they hold a value
    // or an offset.
    if (const auto field = in.take(entry.field.size())) std::copy(field->begin(), field->end(), entry.field.begin());
    ifd.entries.push_back(entry);
  }
  next = with_next ? in.u32().value_or(0) : 0;
  return ifd;
}

std::optional<std::vector<std::uint8_t>> Walker::value(const Entry& entry) {
  const std::uint64_t size = type::size_of(entry.type);
  // The product is 64-bit: 8 bytes times the largest 32-bit count still fits, so it cannot wrap
  // past the limit below.
  const std::uint64_t length = size * entry.count;
  if (size == 0 || length > k_max_value_bytes) return std::nullopt;
  if (length <= entry.field.size()) return std::vector<std::uint8_t>(entry.field.begin(), entry.field.begin() + length);
  if (length > budget_) return std::nullopt;
  const std::uint32_t at = ByteReader(entry.field, order_).u32().value_or(0);
  auto bytes = source_.read_at(at, length, k_max_value_bytes);
  if (!bytes) return std::nullopt;
  budget_ -= length;
  return std::move(bytes).value();
}

std::vector<std::uint32_t> Walker::pointers(const Entry& entry) {
  if ((entry.type != type::k_long && entry.type != type::k_ifd) || entry.count < 1 || entry.count > k_max_sub_ifds) {
    return {};
  }
  const auto bytes = value(entry);
  if (!bytes) return {};
  std::vector<std::uint32_t> offsets;
  ByteReader in(*bytes, order_);
  while (const auto offset = in.u32()) offsets.push_back(*offset);
  return offsets;
}

std::optional<std::uint32_t> Walker::single_value(const Entry& entry) const {
  if (entry.count != 1) return std::nullopt;
  // Values sit at the start of the field in either byte order, so a SHORT is its first two bytes
  // and the other two are ignored.
  ByteReader in(entry.field, order_);
  if (entry.type == type::k_long) return in.u32();
  if (entry.type == type::k_short) return in.u16();
  return std::nullopt;
}

}  // namespace imaging::media::ifd
