/*
 * Collects camera facts from parsed EXIF and composes them into a body key and a UTC capture time.
 * `from_exif` keeps the values as read, `merge` lets a later block fill gaps, and `finish` does
 * the composing. Composing has to come after the last merge: a body key built early from make and
 * model would miss a serial number found in a later block, and a date would miss its offset.
 * Missing or malformed values become absent fields instead of errors.
 */
#include "imaging/media/raw_decode/exif_raw.hpp"

#include <charconv>
#include <cstdio>

#include "base/time_fmt.hpp"
#include "imaging/media/exif/display.hpp"

namespace imaging::media::raw_decode {
namespace {

using exif::Context;

constexpr std::uint16_t k_tag_make = 271;
constexpr std::uint16_t k_tag_model = 272;
constexpr std::uint16_t k_tag_exposure_time = 33434;
constexpr std::uint16_t k_tag_f_number = 33437;
constexpr std::uint16_t k_tag_iso = 34855;
constexpr std::uint16_t k_tag_date_time_original = 36867;
constexpr std::uint16_t k_tag_offset_time_original = 36881;
constexpr std::uint16_t k_tag_image_unique_id = 42016;
constexpr std::uint16_t k_tag_body_serial = 42033;
constexpr std::uint16_t k_tag_lens_model = 42036;

// Compares against a fixed ASCII set, so the locale has no influence and the bytes of multi-byte
// UTF-8 characters are kept.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trim_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

// The EXIF-context field, or IFD0's when the EXIF directory lacks the tag.
const exif::Field* numeric_field(const exif::Exif& exif, std::uint16_t tag) {
  if (const auto* field = exif.find(Context::Exif, tag)) return field;
  return exif.find(Context::Tiff, tag);
}

std::optional<float> rational(const exif::Exif& exif, std::uint16_t tag) {
  const auto* field = numeric_field(exif, tag);
  if (!field) return std::nullopt;
  const auto value = field->rational_at(0);
  if (!value) return std::nullopt;
  return static_cast<float>(*value);
}

// A decimal integer with an optional leading sign, all of `text`.
template <class T>
std::optional<T> parse_int(std::string_view text) {
  // `from_chars` accepts a minus but no plus, so the plus is stripped here; without the second
  // test "+-5" would then pass as -5. Leftover characters fail the end check and a value too large
  // for T fails through `ec`, so "1a", and "200" as int8_t, are both absent.
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  if (text.empty() || (plus && text.front() == '-')) return std::nullopt;
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Changes ASCII letters and leaves other bytes alone, so body keys that differ just in ASCII
// letter case come out equal.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

constexpr std::int64_t k_min_year = -9999;
constexpr std::int64_t k_max_year = 9999;

// Reads the local date and time, turns them into seconds and subtracts the offset: 01:30:00 at
// "+02:00" loses 7200 seconds and becomes 23:30:00Z of the day before. With an absent or malformed
// offset the local clock time is kept and still marked Z.
std::optional<std::string> capture_time(const std::optional<std::string>& date_time,
                                        const std::optional<std::string>& offset_text) {
  if (!date_time || date_time->size() < 19) return std::nullopt;
  // The length test above makes the fixed indexes below valid; characters past the 19th, such as a
  // fraction, are ignored.
  const std::string_view s = std::string_view(*date_time).substr(0, 19);
  if ((s[4] != ':' && s[4] != '-') || (s[7] != ':' && s[7] != '-') || s[10] != ' ') return std::nullopt;
  const auto year = parse_int<std::int16_t>(s.substr(0, 4));
  const auto month = parse_int<std::int8_t>(s.substr(5, 2));
  const auto day = parse_int<std::int8_t>(s.substr(8, 2));
  const auto hour = parse_int<std::int8_t>(s.substr(11, 2));
  const auto minute = parse_int<std::int8_t>(s.substr(14, 2));
  const auto second = parse_int<std::int8_t>(s.substr(17, 2));
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  // Order matters: the month is checked before it reaches `days_in_month`, and the day is checked
  // against 1 before the cast to unsigned, which would turn a negative day into a huge one. A
  // second of 60 is refused.
  if (*year < k_min_year || *year > k_max_year || *month < 1 || *month > 12 || *day < 1 ||
      static_cast<unsigned>(*day) > base::time_fmt::days_in_month(*year, static_cast<unsigned>(*month)) ||
      *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59 || *second < 0 || *second > 59) {
    return std::nullopt;
  }
  std::int64_t seconds = base::time_fmt::days_from_civil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)) * 86400 +
                         *hour * 3600 + *minute * 60 + *second;
  if (offset_text) {
    if (const auto offset = parse_utc_offset_to_seconds(*offset_text)) seconds -= *offset;  // local - offset = UTC
  }
  const auto t = base::time_fmt::to_civil(seconds);
  // The offset can push a valid date out of range: 23:30 on the last day of year 9999 at "-01:00"
  // lands in year 10000, which does not fit four digits.
  if (t.year < k_min_year || t.year > k_max_year) return std::nullopt;
  char buffer[64];
  // The sign is printed apart from the digits, so year -5 becomes -0005; `%04lld` on the negative
  // number would count the sign in the width and give -005.
  const long long abs_year = t.year < 0 ? -t.year : t.year;
  std::snprintf(buffer, sizeof buffer, "%s%04lld-%02u-%02uT%02u:%02u:%02uZ", t.year < 0 ? "-" : "", abs_year, t.month,
                t.day, t.hour, t.minute, t.second);
  return std::string(buffer);
}

template <class T>
void keep_or_take(std::optional<T>& mine, const std::optional<T>& theirs) {
  if (!mine) mine = theirs;
}

// Text of nothing but white space counts as absent, which lets `finish` move on to its next source
// for the body key.
std::optional<std::string> non_empty_trimmed(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const auto trimmed = trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::string> ascii_field(const exif::Exif& exif, std::uint16_t tag, Context context) {
  const exif::Field* field = exif.find(context, tag);
  if (!field) field = exif.find(Context::Tiff, tag);
  if (!field) return std::nullopt;
  const std::string shown = exif::display_text(*field);
  // White space is trimmed twice because the first pass exposes the quotes and the second removes
  // padding inside them: "X1  " in quotes ends as X1.
  const std::string_view text = trim_white_space(trim_quotes(trim_white_space(shown)));
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::optional<std::int32_t> parse_utc_offset_to_seconds(std::string_view text) {
  text = trim_white_space(text);
  // The exact length fixes where the digits and the colon stand, so "+2:00", "+0200" and "Z" are
  // all absent.
  if (text.size() != 6 || (text[0] != '+' && text[0] != '-') || text[3] != ':') return std::nullopt;
  const auto hours = parse_int<std::int32_t>(text.substr(1, 2));
  const auto minutes = parse_int<std::int32_t>(text.substr(4, 2));
  if (!hours || !minutes) return std::nullopt;
  const std::int32_t sign = text[0] == '-' ? -1 : 1;
  // The sign covers hours and minutes together: "-03:30" is -(3 * 3600 + 30 * 60) = -12600.
  return sign * (*hours * 3600 + *minutes * 60);
}

ExifRaw ExifRaw::from_exif(const exif::Exif& exif) {
  ExifRaw raw;
  raw.make = ascii_field(exif, k_tag_make, Context::Tiff);
  raw.model = ascii_field(exif, k_tag_model, Context::Tiff);
  raw.body_serial = ascii_field(exif, k_tag_body_serial, Context::Exif);
  raw.image_unique_id = ascii_field(exif, k_tag_image_unique_id, Context::Exif);
  raw.date_time_original = ascii_field(exif, k_tag_date_time_original, Context::Exif);
  raw.offset_time_original = ascii_field(exif, k_tag_offset_time_original, Context::Exif);
  raw.lens_model = ascii_field(exif, k_tag_lens_model, Context::Exif);
  if (const auto* field = numeric_field(exif, k_tag_iso)) {
    // A field of another type leaves the ISO absent; it is not converted.
    if (field->type == exif::type::k_long || field->type == exif::type::k_short || field->type == exif::type::k_byte) {
      raw.iso = field->unsigned_at(0);
    }
  }
  raw.f_number = rational(exif, k_tag_f_number);
  raw.exposure_time = rational(exif, k_tag_exposure_time);
  return raw;
}

// The value found first wins, so the order of the merges decides between blocks that disagree.
void ExifRaw::merge(const ExifRaw& other) {
  keep_or_take(make, other.make);
  keep_or_take(model, other.model);
  keep_or_take(body_serial, other.body_serial);
  keep_or_take(image_unique_id, other.image_unique_id);
  keep_or_take(date_time_original, other.date_time_original);
  keep_or_take(offset_time_original, other.offset_time_original);
  keep_or_take(lens_model, other.lens_model);
  keep_or_take(iso, other.iso);
  keep_or_take(f_number, other.f_number);
  keep_or_take(exposure_time, other.exposure_time);
}

// The body key comes from the most specific source present: the serial number alone, else make,
// model and image id, else make and model. Make "Maker", model "X1" and id "AB12" give
// "maker:x1:ab12"; without the id they give "maker:x1".
ExifFields ExifRaw::finish() const {
  const std::string make_text(make ? trim_white_space(*make) : std::string_view());
  const std::string model_text(model ? trim_white_space(*model) : std::string_view());
  ExifFields out;
  if (const auto serial = non_empty_trimmed(body_serial)) {
    out.camera_serial = lower(*serial);
  } else if (const auto id = non_empty_trimmed(image_unique_id)) {
    // Make or model alone is enough beside an id, so a missing make gives ":x1:ab12". An id with
    // neither gives no key.
    if (!make_text.empty() || !model_text.empty()) out.camera_serial = lower(make_text + ":" + model_text + ":" + *id);
  } else if (!make_text.empty() && !model_text.empty()) {
    out.camera_serial = lower(make_text + ":" + model_text);
  }
  out.make = make;
  out.model = model;
  out.capture_time = capture_time(date_time_original, offset_time_original);
  out.lens_model = lens_model;
  out.iso = iso;
  out.aperture = f_number;
  out.shutter_seconds = exposure_time;
  return out;
}

}  // namespace imaging::media::raw_decode
