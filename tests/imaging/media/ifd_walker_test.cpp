/*
 * Builds small TIFF files in memory and walks their directories, checking which IFDs are visited,
 * which values are handed out and how failures read. A test lays out bytes with the fixture,
 * parses the header for the first offset, then runs a Walker over a SliceSource. The walker calls
 * back with each IFD, and the callback returns the offsets of sub-IFDs to visit. Values and
 * pointers are asked of the same walker during that callback.
 */
#include "imaging/media/ifd_walker.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/camera_fixtures.hpp"

namespace imaging::media::ifd {
namespace {

namespace cam = test_support::camera;

// Walks `bytes` from their header, collecting the entries of every IFD in
// visiting order and following `sub_tag` as sub-IFDs.
struct Walked {
  // Filled as the walk goes, so IFDs visited before a failure remain here beside the error text.
  std::vector<std::vector<Entry>> ifds;
  std::string error;  // empty when the walk succeeded
};

// The header is dereferenced without a check, so bytes must begin with one that parse_header
// accepts.
Walked walk_bytes(const cam::Bytes& bytes, bool follow_chains, std::uint16_t sub_tag = 330) {
  const SliceSource source(bytes);
  const auto header = parse_header(bytes);
  Walker walker(source, header->order);
  Walked out;
  const auto walked = walker.walk(header->first_ifd, follow_chains, [&](const Ifd& ifd) {
    out.ifds.push_back(ifd.entries);
    std::vector<std::uint32_t> subs;
    for (const Entry& e : ifd.entries) {
      if (e.tag != sub_tag) continue;
      // An entry that pointers() refuses gives an empty list, so it adds no sub-IFD and the walk
      // goes on.
      const auto listed = walker.pointers(e);
      subs.insert(subs.end(), listed.begin(), listed.end());
    }
    return subs;
  });
  if (!walked) out.error = walked.error().error.message();
  return out;
}

// The big-endian offset bytes 0, 0, 1, 0 read as 256, and the extra ninth byte does not matter.
// Mixed order marks and a header one byte short of eight are both refused.
TEST(ParseHeader, ReadsTheByteOrderMagicAndFirstOffset) {
  const cam::Bytes little = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const cam::Bytes big = {'M', 'M', 0, 42, 0, 0, 1, 0, 0xFF};
  ASSERT_TRUE(parse_header(little));
  EXPECT_EQ(parse_header(little)->order, ByteOrder::Little);
  EXPECT_EQ(parse_header(little)->first_ifd, 8u);
  ASSERT_TRUE(parse_header(big));
  EXPECT_EQ(parse_header(big)->order, ByteOrder::Big);
  EXPECT_EQ(parse_header(big)->magic, 42u);
  EXPECT_EQ(parse_header(big)->first_ifd, 256u);
  EXPECT_FALSE(parse_header(cam::Bytes{'I', 'M', 42, 0, 8, 0, 0, 0}));
  EXPECT_FALSE(parse_header(cam::Bytes{'I', 'I', 42, 0, 8, 0, 0}));  // seven bytes
}

TEST(Walker, TooManyEntriesAndUnreadableFirstIfdFailWithTheirKind) {
  cam::TiffLayout crowded;
  // One entry above the limit. The message below names 1025, so it also pins k_max_entries at 1024
  // and must change with it.
  crowded.set_first_ifd(crowded.ifd_count_only(k_max_entries + 1));
  const auto bytes = crowded.take();
  const SliceSource source(bytes);
  Walker walker(source, ByteOrder::Little);
  const auto refused =
      walker.walk(parse_header(bytes)->first_ifd, true, [](const Ifd&) { return std::vector<std::uint32_t>{}; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, WalkError::Kind::TooManyEntries);
  EXPECT_EQ(refused.error().error.message(), "RAW decode failed: IFD declares 1025 entries");

  // Entries whose table runs past the end: the walk names the read.
  const cam::Bytes cut = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0, 1, 1};
  // The count of 2 sits at offset 8, so the table starts at 10 and needs 2 * 12 = 24 bytes, but
  // the data ends at 12.
  const SliceSource cut_source(cut);
  Walker cut_walker(cut_source, ByteOrder::Little);
  const auto unreadable = cut_walker.walk(8, false, [](const Ifd&) { return std::vector<std::uint32_t>{}; });
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().kind, WalkError::Kind::Unreadable);
  EXPECT_EQ(unreadable.error().error.message(),
            "RAW decode failed: read of 24 bytes at 10 runs past the end of the file (12)");
}

TEST(Walker, WithoutChainsReadsNoNextOffsetAndStaysOnTheFirstIfd) {
  cam::TiffLayout t;
  // The second IFD is laid out first because the first one needs its offset as the next link.
  const auto second = t.ifd({cam::short_(1, 2)});
  t.set_first_ifd(t.ifd({cam::short_(1, 1)}, second));
  auto bytes = t.take();
  EXPECT_EQ(walk_bytes(bytes, false).ifds.size(), 1u);
  EXPECT_EQ(walk_bytes(bytes, true).ifds.size(), 2u);
  // An IFD cut just before its next offset is whole to a walk that does not
  // follow chains, and unreadable to one that does.
  const cam::Bytes cut = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 1, 0, 3, 0, 1, 0, 0, 0, 7, 0, 0, 0};
  // Header 8, count 2 and one 12-byte entry make 22 bytes. Following chains adds the 4-byte next
  // offset to the table read, which becomes 16 bytes from 10 and would end at 26.
  EXPECT_EQ(walk_bytes(cut, false).error, "");
  EXPECT_EQ(walk_bytes(cut, true).error,
            "RAW decode failed: read of 16 bytes at 10 runs past the end of the file (22)");
}

// The sub-IFD is reachable three ways, twice through tag 330 and once as the next link, yet it
// counts once. Without a record of visited offsets the link back to the first IFD would never end.
TEST(Walker, SubIfdsAndChainsThatLoopEndAfterOneVisitEach) {
  cam::TiffLayout t;
  const auto sub = t.ifd({cam::short_(2, 2)});
  const auto first = t.ifd({cam::short_(1, 1), cam::longs(330, {sub, sub})}, sub);
  // Patched in afterwards, since the offset of the first IFD is not known when the sub-IFD is laid
  // out.
  t.set_next(sub, first);  // the sub-IFD's chain leads back to IFD0
  t.set_first_ifd(first);
  const auto walked = walk_bytes(t.take(), true);
  EXPECT_EQ(walked.error, "");
  EXPECT_EQ(walked.ifds.size(), 2u);
}

// The callback returns no offsets, so the listed ones are never visited and may be arbitrary
// numbers such as 77. Seventeen pointers give an empty list, not the first sixteen, and a short is
// refused even though its value would fit.
TEST(Walker, PointersAreOneToSixteenLongsOrIfds) {
  const auto listed = [](cam::Field f) {
    cam::TiffLayout t;
    t.set_first_ifd(t.ifd({std::move(f)}));
    const auto bytes = t.take();
    const SliceSource source(bytes);
    Walker walker(source, ByteOrder::Little);
    std::vector<std::uint32_t> out;
    EXPECT_TRUE(walker.walk(parse_header(bytes)->first_ifd, false, [&](const Ifd& ifd) {
      out = walker.pointers(ifd.entries.at(0));
      return std::vector<std::uint32_t>{};
    }));
    return out;
  };
  EXPECT_EQ(listed(cam::long_(330, 77)), std::vector<std::uint32_t>{77});
  EXPECT_EQ(listed(cam::raw_field(330, type::k_ifd, 1, {9, 0, 0, 0})), std::vector<std::uint32_t>{9});
  std::vector<std::uint32_t> seventeen;
  for (std::uint32_t i = 0; i < 17; ++i) seventeen.push_back(100 + i);
  const std::vector<std::uint32_t> sixteen(seventeen.begin(), seventeen.begin() + 16);
  EXPECT_EQ(listed(cam::longs(330, sixteen)), sixteen);
  EXPECT_EQ(listed(cam::longs(330, seventeen)), std::vector<std::uint32_t>{});
  EXPECT_EQ(listed(cam::short_(330, 77)), std::vector<std::uint32_t>{});
  // Three offsets stored past the end of the data.
  EXPECT_EQ(listed(cam::raw_field(330, type::k_long, 3, {0xF0, 0xFF, 0, 0})), std::vector<std::uint32_t>{});
}

// One walk reads at most its byte budget: fields whose values would go past
// it are left out, however many the directory lists.
TEST(Walker, ValuesStopAtTheByteBudget) {
  constexpr std::size_t k_value = 60'000;
  constexpr std::size_t k_fields = 20;
  std::vector<cam::Field> fields;
  for (std::uint16_t i = 0; i < k_fields; ++i) fields.push_back(cam::ascii(1000 + i, std::string(k_value - 1, 'x')));
  cam::TiffLayout t;
  t.set_first_ifd(t.ifd(fields));
  const auto bytes = t.take();
  const SliceSource source(bytes);
  Walker walker(source, ByteOrder::Little);
  std::size_t read = 0;
  ASSERT_TRUE(walker.walk(parse_header(bytes)->first_ifd, false, [&](const Ifd& ifd) {
    for (const Entry& e : ifd.entries) read += walker.value(e).has_value();
    return std::vector<std::uint32_t>{};
  }));
  // The directory itself uses up budget: 2 + 20 * 12 = 242 bytes. No next offset is added because
  // this walk does not follow chains.
  const std::size_t table = 2 + k_fields * 12;
  EXPECT_EQ(read, (k_byte_budget - table) / k_value);
  EXPECT_LT(read, k_fields);
}

// Each value is reported as its size or "none", so one string comparison covers both outcomes. The
// fixture's ascii adds a NUL, which is why "four" takes 5 bytes and a string of k_max_value_bytes
// characters is one byte over the cap.
TEST(Walker, ValuesOfUnknownTypeOverTheCapOrOutsideTheDataAreNone) {
  const auto value_of = [](cam::Field f) -> std::string {
    cam::TiffLayout t;
    t.set_first_ifd(t.ifd({std::move(f)}));
    const auto bytes = t.take();
    const SliceSource source(bytes);
    Walker walker(source, ByteOrder::Little);
    std::string out;
    EXPECT_TRUE(walker.walk(parse_header(bytes)->first_ifd, false, [&](const Ifd& ifd) {
      const auto v = walker.value(ifd.entries.at(0));
      out = v ? std::to_string(v->size()) + " bytes" : "none";
      return std::vector<std::uint32_t>{};
    }));
    return out;
  };
  EXPECT_EQ(value_of(cam::short_(1, 5)), "2 bytes");
  EXPECT_EQ(value_of(cam::ascii(1, "four")), "5 bytes");
  EXPECT_EQ(value_of(cam::ascii(1, std::string(k_max_value_bytes - 1, 'x'))), "65536 bytes");
  EXPECT_EQ(value_of(cam::ascii(1, std::string(k_max_value_bytes, 'x'))), "none");
  EXPECT_EQ(value_of(cam::raw_field(1, 99, 1, {1, 0, 0, 0})), "none");
  // 0x20000000 * 8 is 2^32, which wraps to 0 in 32 bits and would then pass as an empty value.
  EXPECT_EQ(value_of(cam::raw_field(1, type::k_double, 0x2000'0000, {8, 0, 0, 0})), "none");  // count * size is huge
  EXPECT_EQ(value_of(cam::raw_field(1, type::k_ascii, 40, {0xF0, 0xFF, 0xFF, 0})), "none");
}

}  // namespace
}  // namespace imaging::media::ifd
