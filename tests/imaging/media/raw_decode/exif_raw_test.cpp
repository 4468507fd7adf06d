/*
 * Checks how camera fields are read out of EXIF blocks and turned into finished values. The usual
 * path runs through read(): a spec is serialised to a TIFF block, parsed and collected into an
 * ExifRaw. Tests then look either at its raw fields or at finish(), which derives the serial, the
 * capture time and the exposure values. Merging and offset parsing are tested directly, without
 * building a block.
 */
#include "imaging/media/raw_decode/exif_raw.hpp"

#include <gtest/gtest.h>

#include "imaging/media/exif/tiff_reader.hpp"
#include "support/camera_fixtures.hpp"

namespace imaging::media::raw_decode {
namespace {

namespace cam = test_support::camera;
namespace tag = cam::tag;

ExifRaw read(const cam::ExifSpec& spec) {
  const auto bytes = cam::exif_tiff(spec);
  // The span doesn't own its data, so the block is held in a named local that outlives the parse
  // and the collection below.
  const auto parsed = exif::parse_tiff(std::span<const std::uint8_t>(bytes));
  EXPECT_TRUE(parsed);
  return ExifRaw::from_exif(*parsed);
}

// Spelling out an absent value keeps it distinct from an empty string and lets the case tables
// hold plain strings.
std::string show(const std::optional<std::string>& s) { return s ? *s : "<null>"; }

// One block's two directories and the serial expected from them, as show() prints it. The name
// becomes part of the gtest test name, so it has to be unique and free of blanks and punctuation.
struct SerialCase {
  std::string name;
  std::vector<cam::Field> ifd0;
  std::vector<cam::Field> exif;
  std::string expected;
};

class CameraSerial : public testing::TestWithParam<SerialCase> {};

TEST_P(CameraSerial, PrefersTheBodySerialThenTheImageIdThenMakeAndModel) {
  cam::ExifSpec spec;
  spec.ifd0 = GetParam().ifd0;
  spec.exif = GetParam().exif;
  EXPECT_EQ(show(read(spec).finish().camera_serial), GetParam().expected);
}

// The model text repeats the make, and derived serials keep both: lowered make, colon, lowered
// model gives "canon:canon eos r5".
const cam::Field k_make = cam::ascii(tag::k_make, "Canon");
const cam::Field k_model = cam::ascii(tag::k_model, "Canon EOS R5");

// A body serial stands alone, trimmed and lowered, while an image id is prefixed with make and
// model. A missing make leaves its part empty, as in ":canon eos r5:id", but an id with neither
// name gives no serial. Without an id, a make on its own is not enough either. A blank body serial
// counts as absent, so the next source is tried.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraSerial,
    testing::ValuesIn(std::vector<SerialCase>{
        {"BodySerialTrimmedAndLowered", {k_make, k_model}, {cam::ascii(tag::k_body_serial, " QX7730042 ")},
         "qx7730042"},
        {"BodySerialInIfd0", {k_make, k_model, cam::ascii(tag::k_body_serial, "AB12")}, {}, "ab12"},
        {"ImageUniqueId", {k_make, k_model}, {cam::ascii(tag::k_image_unique_id, "ABC123")},
         "canon:canon eos r5:abc123"},
        {"BlankBodySerialFallsThrough", {k_make, k_model},
         {cam::ascii(tag::k_body_serial, "   "), cam::ascii(tag::k_image_unique_id, "ABC123")},
         "canon:canon eos r5:abc123"},
        {"ImageUniqueIdWithModelOnly", {k_model}, {cam::ascii(tag::k_image_unique_id, "ID")}, ":canon eos r5:id"},
        {"ImageUniqueIdWithoutMakeOrModel", {}, {cam::ascii(tag::k_image_unique_id, "ABC123")}, "<null>"},
        {"MakeAndModel", {k_make, k_model}, {}, "canon:canon eos r5"},
        {"OnlyMake", {k_make}, {}, "<null>"},
        {"Nothing", {}, {}, "<null>"},
    }),
    [](const auto& info) { return info.param.name; });

// The explicit lengths matter, because a string_view made from a bare literal would stop at the
// first NUL. Three terminators store three strings, shown as "Canon", "", "". Trimming quotes
// takes the first one and the last two, and the final trim takes the blank left at the end, which
// leaves Canon", "", as the make.
TEST(AsciiField, TrimsBlanksThenQuotesThenBlanks) {
  cam::ExifSpec spec;
  spec.ifd0 = {cam::ascii_bytes(tag::k_make, std::string_view("Canon\0\0\0", 8)),
               cam::ascii_bytes(tag::k_model, std::string_view("  EOS R6 \0", 10)),
               cam::ascii_bytes(tag::k_lens_model, std::string_view("\0", 1))};
  const auto raw = read(spec);
  EXPECT_EQ(show(raw.make), "Canon\", \"\",");
  EXPECT_EQ(show(raw.model), "EOS R6");
  EXPECT_EQ(show(raw.lens_model), "<null>");  // one empty string shows as "", trimmed to nothing

  // A single terminator stores one string, so the quotes around it are trimmed and nothing else is
  // left over.
  spec.ifd0 = {cam::ascii_bytes(tag::k_make, std::string_view("Canon\0", 6))};
  EXPECT_EQ(show(read(spec).make), "Canon");
}

// The lookup is decided per tag within one block: the lens is in both directories and the EXIF one
// wins, while the serial is found in IFD0.
TEST(AsciiField, LooksInIfd0WhenTheExifDirectoryLacksTheTag) {
  cam::ExifSpec spec;
  spec.ifd0 = {cam::ascii(tag::k_lens_model, "in ifd0"), cam::ascii(tag::k_body_serial, "S1")};
  spec.exif = {cam::ascii(tag::k_lens_model, "in exif")};
  const auto raw = read(spec);
  EXPECT_EQ(show(raw.lens_model), "in exif");
  EXPECT_EQ(show(raw.body_serial), "S1");
}

struct TimeCase {
  std::string name;
  std::string date_time;  // the stored ASCII text
  // No value means that the tag is left out of the block, not that it is stored empty.
  std::optional<std::string> offset;
  std::string expected;
};

class CaptureTime : public testing::TestWithParam<TimeCase> {};

TEST_P(CaptureTime, IsUtcWithAnOffsetAndTheCameraClockWithout) {
  cam::ExifSpec spec;
  spec.exif = {cam::ascii(tag::k_date_time_original, GetParam().date_time)};
  if (GetParam().offset) spec.exif.push_back(cam::ascii(tag::k_offset_time_original, *GetParam().offset));
  EXPECT_EQ(show(read(spec).finish().capture_time), GetParam().expected);
}

// The offset is subtracted to reach UTC: 12:34:56 at +02:00 becomes 10:34:56, and at -05:30 it
// becomes 18:04:56. An offset that doesn't parse is treated as missing, so the time survives with
// its clock value. Impossible dates and times give no value, and second 60 counts as one. Dashes
// may replace the colons of the date, but the character at index 10 must be a blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureTime,
    testing::ValuesIn(std::vector<TimeCase>{
        {"WithOffset", "2024:05:01 12:34:56", "+02:00", "2024-05-01T10:34:56Z"},
        {"WithoutOffset", "2024:05:01 12:34:56", std::nullopt, "2024-05-01T12:34:56Z"},
        {"NegativeOffset", "2024:05:01 12:34:56", "-05:30", "2024-05-01T18:04:56Z"},
        {"OffsetAcrossMidnightAndYear", "2024:01:01 01:00:00", "+02:00", "2023-12-31T23:00:00Z"},
        {"OffsetIntoALeapDay", "2024:02:29 23:30:00", "-01:00", "2024-03-01T00:30:00Z"},
        {"OffsetWithoutColonIgnored", "2024:05:01 12:34:56", "+0200", "2024-05-01T12:34:56Z"},
        {"OffsetWithSecondsIgnored", "2024:05:01 12:34:56", "+02:00:00", "2024-05-01T12:34:56Z"},
        {"OffsetWithBlanksAround", "2024:05:01 12:34:56", " +01:00 ", "2024-05-01T11:34:56Z"},
        {"NoSuchDay", "2024:02:30 10:00:00", std::nullopt, "<null>"},
        {"NotALeapYear", "2023:02:29 10:00:00", std::nullopt, "<null>"},
        {"Hour24", "2024:05:01 24:00:00", std::nullopt, "<null>"},
        {"Second60", "2024:05:01 23:59:60", std::nullopt, "<null>"},
        {"DashesAsStored", "2024-05-01 12:34:56", std::nullopt, "2024-05-01T12:34:56Z"},
        {"SignedParts", "2024:+5:01 12:34:56", std::nullopt, "2024-05-01T12:34:56Z"},
        {"SubSecondsIgnored", "2024:05:01 12:34:56.123", std::nullopt, "2024-05-01T12:34:56Z"},
        {"TooShort", "2024:05:01 12:34", std::nullopt, "<null>"},
        {"Blank", "    :  :     :  :  ", std::nullopt, "<null>"},
        {"NoBlankAtTen", "2024:05:01T12:34:56", std::nullopt, "<null>"},
        {"YearZeroPadded", "0999:05:01 12:34:56", std::nullopt, "0999-05-01T12:34:56Z"},
    }),
    [](const auto& info) { return info.param.name; });

// The sign applies to hours and minutes together: -05:30 is -(5 * 3600 + 30 * 60) = -19800. The
// parts are not range-checked, so 99:99 is accepted, and an hour part of "-1" after a plus gives
// -3600. Blanks and tabs around the text are trimmed first.
TEST(ParseUtcOffset, NeedsExactlySignHoursColonMinutes) {
  const std::vector<std::pair<std::string, std::optional<std::int32_t>>> cases = {
      {"+02:00", 7200},   {"-05:30", -19800}, {" +01:00\t", 3600}, {"+00:00", 0},
      {"+99:99", 99 * 3600 + 99 * 60},          {"+-1:00", -3600},   {"+0200", std::nullopt},
      {"+02:00:00", std::nullopt},              {"02:00", std::nullopt}, {"*02:00", std::nullopt},
      {"+02-00", std::nullopt},                 {"+ab:00", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_utc_offset_to_seconds(text), expected) << text;
}

TEST(Exposure, RationalsBecomeFloatsAndIsoTakesIntegerTypes) {
  cam::ExifSpec spec;
  spec.exif = {cam::rational(tag::k_f_number, 28, 10), cam::rational(tag::k_exposure_time, 1, 250),
               cam::short_(tag::k_iso, 400)};
  auto fields = read(spec).finish();
  // The comparison is exact, so the division has to round to the same float as the literal: 28 /
  // 10 to 2.8f, and 1 / 250 to 0.004f.
  EXPECT_EQ(fields.aperture, 2.8f);
  EXPECT_EQ(fields.shutter_seconds, 0.004f);
  EXPECT_EQ(fields.iso, 400u);

  // Replacing the directory also drops the ISO set above. A zero denominator makes the aperture
  // absent, while a signed rational is accepted and its negative value kept.
  spec.exif = {cam::rational(tag::k_f_number, 28, 0), cam::srational(tag::k_exposure_time, -1, 4)};
  spec.ifd0 = {cam::long_(tag::k_iso, 800)};
  fields = read(spec).finish();
  EXPECT_EQ(fields.aperture, std::nullopt);
  EXPECT_EQ(fields.shutter_seconds, -0.25f);
  EXPECT_EQ(fields.iso, 800u);  // missing in the EXIF directory: IFD0's

  // Present in the EXIF directory with the wrong type: absent, IFD0 not asked.
  spec.exif = {cam::rational(tag::k_iso, 400, 1), cam::short_(tag::k_f_number, 4)};
  spec.ifd0 = {cam::long_(tag::k_iso, 800), cam::rational(tag::k_f_number, 4, 1)};
  fields = read(spec).finish();
  EXPECT_EQ(fields.iso, std::nullopt);
  EXPECT_EQ(fields.aperture, std::nullopt);
}

// Make and ISO clash and keep the first record's values; model and f-number are empty there and
// get filled from the second. Merge order therefore decides which of several blocks wins.
TEST(ExifRawMerge, KeepsTheFirstValueOfEachField) {
  ExifRaw first;
  first.make = "Canon";
  first.iso = 100;
  ExifRaw second;
  second.make = "Other";
  second.model = "EOS R5";
  second.iso = 200;
  second.f_number = 4.0f;
  first.merge(second);
  EXPECT_EQ(first.make, "Canon");
  EXPECT_EQ(first.model, "EOS R5");
  EXPECT_EQ(first.iso, 100u);
  EXPECT_EQ(first.f_number, 4.0f);
}

}  // namespace
}  // namespace imaging::media::raw_decode
