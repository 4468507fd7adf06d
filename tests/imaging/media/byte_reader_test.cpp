/*
 * Reads integers and byte ranges from a nine-byte buffer in both byte orders and checks the value
 * and the position after each. Table rows carry their read as a function, so different widths run
 * through one test body. A read that doesn't fit gives no value and leaves the position alone,
 * which lets a caller tell failure from a zero. The other tests cover moving about, empty input
 * and sums that would wrap.
 */
#include "imaging/media/byte_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace imaging::media {
namespace {

// Each byte is its index plus one, so a wrong offset or byte order shows in the value.
const std::vector<std::uint8_t> k_bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

// Keeps a missing value ("none") apart from a value of zero ("0").
std::string shown(const std::optional<std::uint64_t>& v) { return v ? std::to_string(*v) : "none"; }

struct ReadCase {
  std::string name;
  ByteOrder order;
  std::uint64_t at;
  std::function<std::optional<std::uint64_t>(ByteReader&)> read;
  std::string expected;      // the value read, or "none"
  std::size_t pos_after;     // where the reader stands afterwards
};

class ByteReaderReads : public testing::TestWithParam<ReadCase> {};

TEST_P(ByteReaderReads, GiveTheValueOrNothingAndMoveOnlyOnSuccess) {
  const auto& c = GetParam();
  ByteReader in(k_bytes, c.order);
  // Position 9, the end, is accepted, so rows can start where nothing is left to read.
  ASSERT_TRUE(in.seek(c.at));
  EXPECT_EQ(shown(c.read(in)), c.expected);
  EXPECT_EQ(in.pos(), c.pos_after);
}

// Widens the result so that reads of different widths fit the one function type in ReadCase.
std::optional<std::uint64_t> u16(ByteReader& in) { return in.u16(); }
std::optional<std::uint64_t> u32(ByteReader& in) { return in.u32(); }
std::optional<std::uint64_t> u64(ByteReader& in) { return in.u64(); }
std::function<std::optional<std::uint64_t>(ByteReader&)> sized(unsigned size) {
  return [size](ByteReader& in) { return in.uint(size); };
}

// The bytes 01 02 give 1 + 2 × 256 = 513 in little order and 1 × 256 + 2 = 258 in big order. Four
// bytes fit at 5, ending on 9, but not at 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, ByteReaderReads,
    testing::ValuesIn(std::vector<ReadCase>{
        {"U16Little", ByteOrder::Little, 0, u16, "513", 2},
        {"U16Big", ByteOrder::Big, 0, u16, "258", 2},
        {"U32Little", ByteOrder::Little, 1, u32, std::to_string(0x05040302u), 5},
        {"U32Big", ByteOrder::Big, 1, u32, std::to_string(0x02030405u), 5},
        {"U64Big", ByteOrder::Big, 1, u64, std::to_string(0x0203040506070809ull), 9},
        {"U64Little", ByteOrder::Little, 0, u64, std::to_string(0x0807060504030201ull), 8},
        {"U32EndingAtTheEnd", ByteOrder::Big, 5, u32, std::to_string(0x06070809u), 9},
        {"U32OneBytePastTheEnd", ByteOrder::Big, 6, u32, "none", 6},
        {"U16AtTheEnd", ByteOrder::Little, 9, u16, "none", 9},
        {"SizedZeroReadsNothing", ByteOrder::Big, 9, sized(0), "0", 9},
        {"SizedFour", ByteOrder::Big, 0, sized(4), std::to_string(0x01020304u), 4},
        {"SizedThreeIsRefused", ByteOrder::Big, 0, sized(3), "none", 0},
    }),
    [](const auto& info) { return info.param.name; });

TEST(ByteReader, SeekSkipAndTakeStayWithinTheBytes) {
  ByteReader in(k_bytes, ByteOrder::Big);
  EXPECT_TRUE(in.seek(9));  // the end itself is a position
  EXPECT_FALSE(in.seek(10));
  EXPECT_FALSE(in.seek(UINT64_MAX));
  EXPECT_EQ(in.pos(), 9u);
  ASSERT_TRUE(in.seek(2));
  // From 2 there are seven bytes left, so 8 is refused without moving and 7 lands on the end.
  EXPECT_FALSE(in.skip(8));
  EXPECT_FALSE(in.skip(UINT64_MAX));  // a count from the file must not wrap the position
  EXPECT_TRUE(in.skip(7));
  EXPECT_EQ(in.remaining(), 0u);
  ASSERT_TRUE(in.seek(3));
  EXPECT_FALSE(in.take(UINT64_MAX));
  const auto taken = in.take(2);
  ASSERT_TRUE(taken);
  EXPECT_EQ(std::vector<std::uint8_t>(taken->begin(), taken->end()), (std::vector<std::uint8_t>{0x04, 0x05}));
  EXPECT_EQ(in.pos(), 5u);
}

TEST(ByteReader, EmptyBytesReadNothing) {
  ByteReader in({}, ByteOrder::Little);
  EXPECT_EQ(in.u8(), std::nullopt);
  EXPECT_TRUE(in.seek(0));
  // A size of zero needs no bytes, so it succeeds with 0 even here.
  EXPECT_EQ(in.uint(0), 0u);
}

TEST(CheckedAdd, RefusesSumsThatWrap) {
  EXPECT_EQ(checked_add(UINT64_MAX - 1, 1), UINT64_MAX);
  EXPECT_EQ(checked_add(UINT64_MAX, 1), std::nullopt);
  // The sum is 2^64, which would wrap to exactly 0.
  EXPECT_EQ(checked_add(1ull << 63, 1ull << 63), std::nullopt);
}

}  // namespace
}  // namespace imaging::media
