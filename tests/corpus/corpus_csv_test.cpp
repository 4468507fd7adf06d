// The corpus manifest reader and the kids' student ids, as tables of texts
// and their outcomes.
#include "corpus/corpus_csv.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "corpus/corpus_text.hpp"
#include "corpus/identifiers.hpp"
#include "support/temp_dir.hpp"

namespace {

using corpus::CorpusRow;

// A std::string copy, so that the tables can join it with plus signs. k_mismatch and k_read_cases
// read it while they are being initialised, and globals of one file are set up in order of
// definition, so it has to stay above both.
const std::string k_header(corpus::k_corpus_csv_header);

// One manifest line with the given fields; the columns the reader skips hold
// plain values.
std::string line(const std::string& new_path, const std::string& kid, const std::string& keep,
                 const std::string& count_max, const std::string& sibling = "") {
  // The comma before the sibling is written even when that is empty, which keeps the line at nine
  // columns; without it the reader would count eight and refuse the line. No line feed is added: a
  // case writes its own, since line ends are part of what is tested.
  return "IMG_1.jpg," + new_path + "," + kid + ",1," + keep + ",2024-05-01T10:00:00Z,1," + count_max + "," + sibling;
}

// The row expected from line() with the same arguments, so the capture time here must stay equal
// to the one written there. An empty last column reads as no sibling at all, hence std::nullopt
// and not an empty string.
CorpusRow row(const std::string& new_path, const std::string& kid, bool keep, std::uint32_t count_max,
              std::optional<std::string> sibling = std::nullopt) {
  return CorpusRow{new_path, kid, keep, "2024-05-01T10:00:00Z", count_max, std::move(sibling)};
}

struct ReadCase {
  std::string name;
  std::string text;
  std::vector<CorpusRow> rows;  // when `error` is empty
  // Empty when the read must succeed, which does not mean that it gives rows: a header alone
  // succeeds with none.
  std::string error;
};

// Ends where the header found in the text is quoted, so a case appends what it expects there; for
// a single line feed that is nothing. A byte-order mark counts as part of the header and so makes
// a mismatch.
const std::string k_mismatch = "corpus CSV header mismatch.\n  expected: " + k_header + "\n  got:      ";

const std::vector<ReadCase> k_read_cases = {
    {"HeaderOnlyWithLineFeed", k_header + "\n", {}, ""},
    {"HeaderOnlyWithoutLineFeed", k_header, {}, ""},
    {"ZeroBytes", "", {}, "corpus CSV is empty"},
    {"OneLineFeedIsAnEmptyHeader", "\n", {}, k_mismatch},
    {"HeaderWithSurroundingWhiteSpace", " \t" + k_header + "\u00a0 \n" + line("kid_01/photo_001.jpg", "kid_01", "1", "2"),
     {row("kid_01/photo_001.jpg", "kid_01", true, 2)}, ""},
    {"CarriageReturnLineFeeds", k_header + "\r\n" + line("kid_01/photo_001.jpg", "kid_01", "0", "1", "S1") + "\r\n",
     {row("kid_01/photo_001.jpg", "kid_01", false, 1, "S1")}, ""},
    {"ByteOrderMarkBeforeHeader", "\xEF\xBB\xBF" + k_header + "\n", {}, k_mismatch + "\xEF\xBB\xBF" + k_header},
    {"ColumnsInAnotherOrder",
     "new_path,original_filename,kid_id,photo_idx,keep_flag,capture_time,subject_count_min,subject_count_max,"
     "sibling_group_id\n",
     {},
     k_mismatch +
         "new_path,original_filename,kid_id,photo_idx,keep_flag,capture_time,subject_count_min,subject_count_max,"
         "sibling_group_id"},
    // Lines 3 and 4 are blank; the bad line is the file's fifth.
    {"BlankLinesSkippedButCounted", k_header + "\n" + line("a/b.jpg", "kid_01", "0", "1") + "\n\n \t\r\n" + "x,y\n",
     {}, "corpus CSV line 5 has 2 columns, expected 9: x,y"},
    {"BlankLinesBetweenRows",
     k_header + "\n\n" + line("a/1.jpg", "kid_01", "0", "1") + "\n   \n" + line("a/2.jpg", "kid_02", "1", "3") + "\n",
     {row("a/1.jpg", "kid_01", false, 1), row("a/2.jpg", "kid_02", true, 3)}, ""},
    {"CarriageReturnOnLastLineWithoutLineFeed", k_header + "\n" + line("a/1.jpg", "kid_01", "0", "1") + "\r",
     {row("a/1.jpg", "kid_01", false, 1, "\r")}, ""},
    {"QuotedCommaGivesTenColumns",
     k_header + "\n\"IMG,1.jpg\",a/1.jpg,kid_01,1,0,2024-05-01T10:00:00Z,1,1,\n", {},
     "corpus CSV line 2 has 10 columns, expected 9: \"IMG,1.jpg\",a/1.jpg,kid_01,1,0,2024-05-01T10:00:00Z,1,1,"},
    {"EightColumns", k_header + "\na,b,c,d,e,f,g,h\n", {}, "corpus CSV line 2 has 8 columns, expected 9: a,b,c,d,e,f,g,h"},
    {"OnlyTheDigitOneIsAKeeper",
     k_header + "\n" + line("a/1.jpg", "kid_01", "0", "1") + "\n" + line("a/2.jpg", "kid_01", "true", "1") + "\n" +
         line("a/3.jpg", "kid_01", "yes", "1") + "\n" + line("a/4.jpg", "kid_01", " 1", "1") + "\n" +
         line("a/5.jpg", "kid_01", "", "1") + "\n" + line("a/6.jpg", "kid_01", "1", "1") + "\n",
     {row("a/1.jpg", "kid_01", false, 1), row("a/2.jpg", "kid_01", false, 1), row("a/3.jpg", "kid_01", false, 1),
      row("a/4.jpg", "kid_01", false, 1), row("a/5.jpg", "kid_01", false, 1), row("a/6.jpg", "kid_01", true, 1)},
     ""},
    {"CountWithPlusSignAndLimit",
     k_header + "\n" + line("a/1.jpg", "kid_01", "0", "+3") + "\n" + line("a/2.jpg", "kid_01", "0", "4294967295") + "\n",
     {row("a/1.jpg", "kid_01", false, 3), row("a/2.jpg", "kid_01", false, 4294967295u)}, ""},
    {"CountWithLeadingSpace", k_header + "\n" + line("a/1.jpg", "kid_01", "0", " 3"), {},
     "corpus CSV line 2: subject_count_max: invalid digit found in string"},
    {"CountNegative", k_header + "\n" + line("a/1.jpg", "kid_01", "0", "-3"), {},
     "corpus CSV line 2: subject_count_max: invalid digit found in string"},
    {"CountTooLarge", k_header + "\n" + line("a/1.jpg", "kid_01", "0", "4294967296"), {},
     "corpus CSV line 2: subject_count_max: number too large to fit in target type"},
    {"CountEmpty", k_header + "\n" + line("a/1.jpg", "kid_01", "0", ""), {},
     "corpus CSV line 2: subject_count_max: cannot parse integer from empty string"},
    {"FirstBadLineEndsTheRead",
     k_header + "\n" + line("a/1.jpg", "kid_01", "0", "1") + "\n" + line("a/2.jpg", "kid_01", "0", "x") + "\n" + "bad\n",
     {}, "corpus CSV line 3: subject_count_max: invalid digit found in string"},
    {"UnreadColumnsMayHoldAnything",
     k_header + "\n\xF0\x9F\x98\x80 weird,a/1.jpg,kid_01,not-a-number,1,whenever,-7,2,\n",
     {CorpusRow{"a/1.jpg", "kid_01", true, "whenever", 2, std::nullopt}}, ""},
};

class ReadCorpusCsv : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadCorpusCsv, GivesRowsOrTheMessage) {
  const auto& c = GetParam();
  const auto result = corpus::parse_corpus_csv_text(c.text);
  // ASSERT_TRUE leaves the test on a failed result before value() is asked for; the other branch
  // guards error() the same way.
  if (c.error.empty()) {
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result.value(), c.rows);
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadCorpusCsv, testing::ValuesIn(k_read_cases),
                         [](const auto& info) { return info.param.name; });

TEST(ReadCorpusCsvFile, ReadsTheFileAndNamesThePathWhenItCannot) {
  test_support::TempDir dir;
  const auto path = dir / "manifest.csv";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is read back.
  std::ofstream(path, std::ios::binary) << k_header << "\n" << line("kid_01/photo_001.jpg", "kid_01", "1", "2", "S") << "\n";
  const auto rows = corpus::parse_corpus_csv(path);
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(rows.value(), std::vector<CorpusRow>{row("kid_01/photo_001.jpg", "kid_01", true, 2, "S")});

  const auto missing = corpus::parse_corpus_csv(dir / "absent.csv");
  ASSERT_FALSE(missing);
  // rfind with position 0 can match only at the start, so this checks the prefix and leaves the
  // reason after the colon open.
  EXPECT_EQ(missing.error().rfind("read corpus CSV (" + (dir / "absent.csv").string() + "): ", 0), 0u) << missing.error();

  // The header is valid, so the refusal comes from the second line: the bytes FF and FE occur
  // nowhere in UTF-8. The message names the file and gives no line number.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << k_header << "\n\xFF\xFE\n";
  const auto not_utf8 = corpus::parse_corpus_csv(path);
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error(), "read corpus CSV (" + path.string() + "): stream did not contain valid UTF-8");
}

struct StudentCase {
  std::string kid_id;
  std::string expected;  // the student id or the message
};

// The number after kid_ may have a plus sign and leading zeros and goes up to 255. It is then
// written with at least two digits, so kid_1, kid_01 and kid_+1 share the id ending in 01, while
// kid_100 keeps its three. The letters kid_ must be lower case.
TEST(CorpusStudentId, MapsKidNamesAndRefusesTheRest) {
  const std::string prefix = "c0421000-0000-4000-8000-0000000000";
  const std::vector<StudentCase> cases = {
      {"kid_1", prefix + "01"},   {"kid_01", prefix + "01"},  {"kid_+1", prefix + "01"},
      {"kid_7", prefix + "07"},   {"kid_007", prefix + "07"}, {"kid_0", prefix + "00"},
      {"kid_99", prefix + "99"},  {"kid_100", prefix + "100"}, {"kid_255", prefix + "255"},
      {"kid_256", "invalid kid_id: kid_256"}, {"kid_-1", "invalid kid_id: kid_-1"},
      {"KID_1", "invalid kid_id: KID_1"},     {"kid_", "invalid kid_id: kid_"},
      {"kid_1a", "invalid kid_id: kid_1a"},   {"kid_ 1", "invalid kid_id: kid_ 1"},
      {"kid_+", "invalid kid_id: kid_+"},     {"kid", "invalid kid_id: kid"},
      {"", "invalid kid_id: "},
  };
  for (const auto& c : cases) {
    const auto id = corpus::corpus_student_id(c.kid_id);
    EXPECT_EQ(id ? id.value() : id.error(), c.expected) << c.kid_id;
  }
}

struct UnsignedCase {
  std::string text;
  std::string u8;   // value or reason
  std::string u32;  // value or reason
};

// Each text is read at both widths: 256 overflows u8 but fits u32. Leading zeros do not count
// towards overflow, so the long text ending in 4294967295 still fits u32. A lone plus sign is an
// invalid digit, not an empty text, and -0 is refused although its value would be zero.
TEST(StrictUnsigned, ReadsDecimalsWithTheFixedReasons) {
  const std::string empty = "cannot parse integer from empty string";
  const std::string digit = "invalid digit found in string";
  const std::string large = "number too large to fit in target type";
  const std::vector<UnsignedCase> cases = {
      {"0", "0", "0"},
      {"+0", "0", "0"},
      {"007", "7", "7"},
      {"255", "255", "255"},
      {"256", large, "256"},
      {"4294967295", large, "4294967295"},
      {"4294967296", large, large},
      {"000000000000004294967295", large, "4294967295"},
      {"", empty, empty},
      {"+", digit, digit},
      {"++1", digit, digit},
      {"-0", digit, digit},
      {" 1", digit, digit},
      {"1 ", digit, digit},
      {"1_000", digit, digit},
      {"\u0661", digit, digit},  // an Arabic-Indic digit
      // Digits are read left to right: the overflow comes first.
      {"99999999999x", large, large},
      {"1x99999999999", digit, digit},
  };
  for (const auto& c : cases) {
    const auto u8 = corpus::text::parse_u8(c.text);
    const auto u32 = corpus::text::parse_u32(c.text);
    EXPECT_EQ(u8 ? std::to_string(u8.value()) : u8.error(), c.u8) << "u8 of '" << c.text << "'";
    EXPECT_EQ(u32 ? std::to_string(u32.value()) : u32.error(), c.u32) << "u32 of '" << c.text << "'";
  }
}

TEST(CorpusText, TrimsUnicodeWhiteSpaceAndKeepsOtherBytes) {
  EXPECT_EQ(corpus::text::trim(" \t\u3000abc\u2029\u00a0\r"), "abc");
  // The literal is split because a hex escape takes in every hex digit after it; joined, \xBF
  // would run on into abc.
  EXPECT_EQ(corpus::text::trim("\xEF\xBB\xBF" "abc"), "\xEF\xBB\xBF" "abc");  // a byte-order mark is no space
  // A byte that is not valid UTF-8 ends the trimming and is kept as it stands.
  EXPECT_EQ(corpus::text::trim(" \xFF "), "\xFF");
  EXPECT_EQ(corpus::text::trim("\u200b"), "\u200b");  // zero width, not white space
  EXPECT_EQ(corpus::text::trim(" \t "), "");
}

}  // namespace
