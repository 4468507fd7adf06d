/*
 * Checks bounded reads from memory and from files. A read names its offset, its length and a cap;
 * check_range turns down a length over the cap, then a sum that overflows, then an end beyond the
 * source. FileSource keeps the length it saw on opening, so a file that shrinks later can pass the
 * range check and still fail in the read, with a different error kind. Its window must not show in
 * the results, whatever the order of reads.
 */
#include "imaging/media/byte_source.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "support/camera_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace imaging::media {
namespace {

struct RangeCase {
  std::string name;
  std::uint64_t total, offset, length, cap;
  std::string expected;  // "ok" or the message
};

class CheckRange : public testing::TestWithParam<RangeCase> {};

TEST_P(CheckRange, AppliesTheCapThenOverflowThenTheEnd) {
  const auto& c = GetParam();
  const auto r = check_range(c.total, c.offset, c.length, c.cap);
  EXPECT_EQ(r ? "ok" : r.error().message(), c.expected);
}

// In the Overflow row, UINT64_MAX − 3 + 8 wraps to 4, which a plain comparison with 100 would let
// through. An empty read is bounded too: offset 100 is fine, 101 is not.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckRange,
    testing::ValuesIn(std::vector<RangeCase>{
        {"EndsExactlyAtTheEnd", 100, 90, 10, 16, "ok"},
        {"EmptyReadAtTheEnd", 100, 100, 0, 16, "ok"},
        {"OneBytePastTheEnd", 100, 91, 10, 16, "RAW decode failed: read of 10 bytes at 91 runs past the end of the file (100)"},
        {"OverTheCap", 100, 0, 17, 16, "RAW decode failed: read of 17 bytes exceeds the 16 cap"},
        // The cap is checked first, so a huge length names the cap.
        {"CapBeforeOverflow", 100, UINT64_MAX, UINT64_MAX, 16,
         "RAW decode failed: read of 18446744073709551615 bytes exceeds the 16 cap"},
        {"Overflow", 100, UINT64_MAX - 3, 8, 16, "RAW decode failed: read range overflows"},
        {"OffsetPastTheEnd", 100, 101, 0, 16, "RAW decode failed: read of 0 bytes at 101 runs past the end of the file (100)"},
    }),
    [](const auto& info) { return info.param.name; });

TEST(SliceSource, ReadsExactlyTheRangeAsked) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5};
  const SliceSource source(bytes);
  EXPECT_EQ(source.len(), 5u);
  const auto got = source.read_at(1, 3, 3);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (std::vector<std::uint8_t>{2, 3, 4}));
  // 3 + 3 runs one past the five bytes. The cap of 8 is wide enough, so the refusal comes from the
  // end.
  EXPECT_FALSE(source.read_at(3, 3, 8));
}

TEST(FileSource, MissingFileIsAFileIoError) {
  test_support::TempDir dir;
  const auto source = FileSource::open(dir / "absent.cr2");
  ASSERT_FALSE(source);
  EXPECT_EQ(source.error().kind(), errors::ImagingErrorKind::FileIo);
  EXPECT_EQ(source.error().message(), "File I/O error: No such file or directory");
}

TEST(FileSource, FileThatShrankAfterOpeningFailsWithFileIo) {
  test_support::TempDir dir;
  const auto path = dir / "a.nef";
  test_support::camera::write_file(path, std::vector<std::uint8_t>(1000, 7));
  const auto source = FileSource::open(path);
  ASSERT_TRUE(source);
  EXPECT_EQ(source->len(), 1000u);
  ASSERT_EQ(::truncate(path.c_str(), 10), 0);
  // Within the 1000 bytes recorded at open, so the range check passes and the read itself fails on
  // the ten bytes left. Below, 990 + 11 = 1001 fails the range check instead.
  const auto got = source->read_at(0, 100, 100);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().kind(), errors::ImagingErrorKind::FileIo);
  // The length known at open time still bounds reads.
  EXPECT_EQ(source->read_at(990, 11, 100).error().kind(), errors::ImagingErrorKind::RawDecode);
}

// Small reads go through a window over the file; whatever the mix of sizes
// and places, each read gives exactly the file's bytes.
TEST(FileSource, ReadsThroughItsWindowGiveTheFileBytes) {
  test_support::TempDir dir;
  // Long enough for reads inside, across and larger than a window, with a short stretch left at
  // the end.
  std::vector<std::uint8_t> data(3 * FileSource::k_window + 100);
  // i * 7 alone repeats every 256 bytes; adding i / 251 breaks that period, so bytes from the
  // wrong place are far less likely to match.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  test_support::camera::write_file(dir / "a.raf", data);
  const auto source = FileSource::open(dir / "a.raf");
  ASSERT_TRUE(source);
  const std::uint64_t w = FileSource::k_window;
  // The order matters: the reads share one source, so each meets the window as earlier reads left
  // it, including after jumps backwards.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> reads = {
      {0, 2},          {10, 4},     {w - 2, 4},  // across the window's end
      {5, w},          {w - 1, 1},  {2 * w, 3},  {0, 1},
      {data.size() - 3, 3},  // the window is cut at the end of the file
      {data.size() - w - 1, 2}, {3, 2 * w}, {0, 0}, {data.size(), 0},
  };
  for (const auto& [offset, length] : reads) {
    // The longest read is 2 * w, so the cap plays no part here.
    const auto got = source->read_at(offset, length, 4 * w);
    ASSERT_TRUE(got) << offset << "+" << length;
    EXPECT_EQ(*got, std::vector<std::uint8_t>(data.begin() + offset, data.begin() + offset + length))
        << offset << "+" << length;
  }
}

}  // namespace
}  // namespace imaging::media
