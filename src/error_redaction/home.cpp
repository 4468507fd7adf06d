#include "error_redaction/home.hpp"

#include <array>
#include <cstdint>

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/home_dir.hpp"
#include "base/utf8.hpp"

namespace error_redaction {
namespace {

// A byte that is not part of well-formed UTF-8 decodes to a value above the
// Unicode range, one per byte value: such bytes then equal only themselves
// and count as neither letters nor separators.
constexpr char32_t k_raw_byte_base = 0x110000;
constexpr char32_t k_max_scalar = 0x10FFFF;

// The matchers below return an end position, or this when they fail: a plain
// integer keeps the failure path, taken at almost every position, cheap.
constexpr std::size_t k_no_match = std::string_view::npos;

struct Char {
  char32_t cp;
  std::size_t len;  // bytes of text it was read from
};

unsigned char byte_at(std::string_view t, std::size_t i) { return static_cast<unsigned char>(t[i]); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

bool is_path_sep(char c) { return c == '/' || c == '\\'; }

// Text positions are byte offsets; one inside a multi-byte character is never
// where a home spelling starts or ends.
bool at_boundary(std::string_view t, std::size_t p) {
  return p >= t.size() || (byte_at(t, p) & 0xC0) != 0x80;
}

// `a` and `b` equal after ASCII lower-casing; `b` may be any case.
bool ascii_ieq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

bool ascii_istarts_with(std::string_view t, std::size_t p, std::string_view prefix) {
  return p <= t.size() && t.size() - p >= prefix.size() && ascii_ieq(t.substr(p, prefix.size()), prefix);
}

bool ascii_icontains(std::string_view hay, std::string_view needle) {
  if (needle.size() > hay.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i)
    if (ascii_ieq(hay.substr(i, needle.size()), needle)) return true;
  return false;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Byte value of "%XX" at `p`, or -1.
int percent_byte(std::string_view t, std::size_t p) {
  if (p + 3 > t.size() || t[p] != '%') return -1;
  const int hi = hex_value(t[p + 1]), lo = hex_value(t[p + 2]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// The character at `p` (which must be before the end), taking ill-formed
// bytes one at a time.
Char decode_at(std::string_view t, std::size_t p) {
  const auto c = base::decode_utf8(t, p);
  if (c.length == 0) return {k_raw_byte_base + byte_at(t, p), 1};
  return {c.value, c.length};
}

// The character a reader of the text sees at `p`: a plain character, or one
// percent-encoded as the triplets of its UTF-8 bytes.
std::optional<Char> char_at(std::string_view t, std::size_t p) {
  if (p >= t.size() || !at_boundary(t, p)) return std::nullopt;
  if (t[p] != '%') return decode_at(t, p);
  const Char percent{'%', 1};
  const int first = percent_byte(t, p);
  if (first < 0) return percent;
  std::size_t n;
  if (first < 0x80)
    n = 1;
  else if ((first & 0xE0) == 0xC0)
    n = 2;
  else if ((first & 0xF0) == 0xE0)
    n = 3;
  else if ((first & 0xF8) == 0xF0)
    n = 4;
  else
    return percent;
  std::array<unsigned char, 4> bytes{};
  for (std::size_t k = 0; k < n; ++k) {
    const int b = percent_byte(t, p + 3 * k);
    if (b < 0) return percent;
    bytes[k] = static_cast<unsigned char>(b);
  }
  const auto c = base::decode_utf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), n));
  if (c.length != n) return percent;
  return Char{c.value, 3 * n};
}

// --- Unicode classes -------------------------------------------------------

bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) return is_ascii_alpha(c) || is_ascii_digit(c);
  if (c > k_max_scalar) return false;
  const auto cp = static_cast<UChar32>(c);
  return u_isUAlphabetic(cp) || (U_GET_GC_MASK(cp) & U_GC_N_MASK) != 0;
}

bool is_combining_mark(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x1AB0 && c <= 0x1AFF) ||
         (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xFE20 && c <= 0xFE2F);
}

// A character that, right after a home path, shows the path goes on as a
// longer name.
bool continues_name(char32_t c) {
  return is_letter_or_digit(c) || c == '-' || c == '_' || is_combining_mark(c);
}

// --- Case folding ------------------------------------------------------------

// Full case mappings expand a character to at most three; three rounds of them
// stay far below this.
constexpr std::size_t k_max_folded = 64;

struct Folded {
  std::array<char32_t, k_max_folded> cps{};
  std::size_t size = 0;
  bool operator==(const Folded& o) const {
    if (size != o.size) return false;
    for (std::size_t i = 0; i < size; ++i)
      if (cps[i] != o.cps[i]) return false;
    return true;
  }
};

// The full (one-to-many) case mapping of `c` in the root locale, so that the
// result does not depend on the machine's language.
template <class Sink>
bool full_case_map(UChar32 c, bool upper, Sink&& sink) {
  std::array<UChar, 2> src{};
  std::int32_t src_len = 0;
  U16_APPEND_UNSAFE(src.data(), src_len, c);
  std::array<UChar, 16> dest{};
  UErrorCode err = U_ZERO_ERROR;
  const std::int32_t cap = static_cast<std::int32_t>(dest.size());
  const std::int32_t len = upper ? u_strToUpper(dest.data(), cap, src.data(), src_len, "", &err)
                                 : u_strToLower(dest.data(), cap, src.data(), src_len, "", &err);
  if (U_FAILURE(err) || len > cap) return false;
  for (std::int32_t i = 0; i < len;) {
    UChar32 out;
    U16_NEXT(dest.data(), i, len, out);
    if (!sink(out)) return false;
  }
  return true;
}

// Lower, then upper, then lower case, character by character: this makes
// variants such as the sharp s and its capital, or the dotless i and I, meet.
bool fold(char32_t c, Folded& out) {
  return full_case_map(static_cast<UChar32>(c), false, [&](UChar32 l1) {
    return full_case_map(l1, true, [&](UChar32 u) {
      return full_case_map(u, false, [&](UChar32 l2) {
        if (out.size == out.cps.size()) return false;
        out.cps[out.size++] = static_cast<char32_t>(l2);
        return true;
      });
    });
  });
}

bool same_char(char32_t a, char32_t b, bool case_insensitive) {
  if (a == b) return true;
  if (!case_insensitive) return false;
  if (a < 0x80 && b < 0x80) return ascii_lower(static_cast<char>(a)) == ascii_lower(static_cast<char>(b));
  if (a > k_max_scalar || b > k_max_scalar) return false;
  Folded fa, fb;
  return fold(a, fa) && fold(b, fb) && fa == fb;
}

// --- Separators ----------------------------------------------------------------

// Spellings in lower case; the text compares ASCII-case-insensitively.
// clang-format off
constexpr std::array<std::string_view, 7> k_slash_spellings = {
    "/", "%2f", "%252f", "\\u002f", "&#47;", "&#x2f;", "\xEF\xBC\x8F"};
// clang-format on
constexpr std::array<std::string_view, 8> k_backslash_spellings = {
    "\\u005c", "\\", "%5c", "%255c", "&#92;", "&#x5c;", "\xEF\xBC\xBC", "\xC2\xA5"};

constexpr bool can_begin_separator(unsigned char b) {
  return b == '%' || b == '&' || b == '/' || b == '\\' || b == 0xEF || b == 0xC2;
}

// Length of the longest separator spelling at `p` (0 when none). Dispatches on
// the first byte: this runs at every candidate position of every line.
std::size_t longest_spelling(std::string_view t, std::size_t p, bool slash_only) {
  if (p >= t.size()) return 0;
  std::size_t len = 0;
  switch (byte_at(t, p)) {
    case '/':
      len = 1;
      break;
    case '\\':
      if (ascii_istarts_with(t, p, "\\u002f") || (!slash_only && ascii_istarts_with(t, p, "\\u005c")))
        len = 6;
      else if (!slash_only)
        len = 1;
      break;
    case '%':
      if (ascii_istarts_with(t, p, "%2f") || (!slash_only && ascii_istarts_with(t, p, "%5c")))
        len = 3;
      else if (ascii_istarts_with(t, p, "%252f") || (!slash_only && ascii_istarts_with(t, p, "%255c")))
        len = 5;
      break;
    case '&':
      if (ascii_istarts_with(t, p, "&#47;") || (!slash_only && ascii_istarts_with(t, p, "&#92;")))
        len = 5;
      else if (ascii_istarts_with(t, p, "&#x2f;") || (!slash_only && ascii_istarts_with(t, p, "&#x5c;")))
        len = 6;
      break;
    case 0xEF:
      if (ascii_istarts_with(t, p, "\xEF\xBC\x8F") ||
          (!slash_only && ascii_istarts_with(t, p, "\xEF\xBC\xBC")))
        len = 3;
      break;
    case 0xC2:
      if (!slash_only && ascii_istarts_with(t, p, "\xC2\xA5")) len = 2;
      break;
    default:
      break;
  }
  return len != 0 && at_boundary(t, p + len) ? len : 0;
}

std::size_t sep_run_len(std::string_view t, std::size_t p) {
  std::size_t q = p;
  while (const std::size_t l = longest_spelling(t, q, false)) q += l;
  return q - p;
}

template <std::size_t N>
bool ends_with_any(std::string_view t, std::size_t p, const std::array<std::string_view, N>& table) {
  for (const auto s : table)
    if (p >= s.size() && ascii_ieq(t.substr(p - s.size(), s.size()), s)) return true;
  return false;
}

bool ends_with_separator(std::string_view t, std::size_t p) {
  return ends_with_any(t, p, k_slash_spellings) || ends_with_any(t, p, k_backslash_spellings);
}

struct RunBack {
  std::size_t start;
  std::size_t count;
};

// Separators ending at `end` that prefix trimming recognises; the verbatim and
// UNC prefixes it removes are written with nothing more exotic.
RunBack sep_run_back(std::string_view s, std::size_t end) {
  std::size_t count = 0;
  for (;;) {
    if (end >= 1 && is_path_sep(s[end - 1])) {
      end -= 1;
    } else if (end >= 3 && s[end - 3] == '%' &&
               (ascii_ieq(s.substr(end - 2, 2), "5c") || ascii_ieq(s.substr(end - 2, 2), "2f"))) {
      end -= 3;
    } else {
      return {end, count};
    }
    ++count;
  }
}

// --- Segments ------------------------------------------------------------------

constexpr std::array<std::string_view, 4> k_space_spellings = {"%2520", "\\\\ ", "\\ ", "+"};

// A "\uXXXX" or "\u{X..}" escape (optionally with a doubled backslash) of a
// Unicode scalar value at `p`.
std::optional<Char> unicode_escape_at(std::string_view t, std::size_t p) {
  std::size_t q = p;
  if (q >= t.size() || t[q] != '\\') return std::nullopt;
  ++q;
  if (q < t.size() && t[q] == '\\') ++q;
  if (q >= t.size() || t[q] != 'u') return std::nullopt;
  ++q;
  char32_t value = 0;
  if (q < t.size() && t[q] == '{') {
    ++q;
    std::size_t digits = 0;
    for (; q < t.size() && hex_value(t[q]) >= 0 && digits < 6; ++q, ++digits)
      value = value * 16 + static_cast<char32_t>(hex_value(t[q]));
    if (digits == 0 || q >= t.size() || t[q] != '}') return std::nullopt;
    ++q;
  } else {
    if (t.size() - q < 4) return std::nullopt;
    for (std::size_t k = 0; k < 4; ++k, ++q) {
      const int h = hex_value(t[q]);
      if (h < 0) return std::nullopt;
      value = value * 16 + static_cast<char32_t>(h);
    }
  }
  if (value > k_max_scalar || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return Char{value, q - p};
}

std::size_t match_segment(std::string_view t, std::size_t p, std::string_view segment,
                          bool case_insensitive) {
  for (std::size_t i = 0; i < segment.size();) {
    // Plain ASCII on both sides is the common case; it is decided here the same
    // way the general path below would decide it.
    if (const auto sb = byte_at(segment, i);
        sb < 0x80 && p < t.size() && byte_at(t, p) < 0x80 && t[p] != '%') {
      const char s_c = static_cast<char>(sb);
      if (s_c == t[p] || (case_insensitive && ascii_lower(s_c) == ascii_lower(t[p]))) {
        ++i;
        ++p;
        continue;
      }
      if (s_c != ' ') return k_no_match;
    }
    const Char seg_char = decode_at(segment, i);
    const char32_t c = seg_char.cp;
    i += seg_char.len;
    if (const auto d = char_at(t, p); d && same_char(c, d->cp, case_insensitive)) {
      p += d->len;
      continue;
    }
    if (c == ' ') {
      std::size_t l = 0;
      for (const auto s : k_space_spellings)
        if (ascii_istarts_with(t, p, s)) {
          l = s.size();
          break;
        }
      if (l == 0) return k_no_match;
      p += l;
      continue;
    }
    if (c < 0x80) return k_no_match;
    // Beyond ASCII the character may also be one Latin-1 byte, percent-encoded,
    // or a Unicode escape.
    std::optional<Char> d;
    if (const int b = percent_byte(t, p); b >= 0x80)
      d = Char{static_cast<char32_t>(b), 3};
    else
      d = unicode_escape_at(t, p);
    if (!d || !same_char(c, d->cp, case_insensitive)) return k_no_match;
    p += d->len;
  }
  return p;
}

// After a space, Windows paths that go on as a longer name containing a space
// (C:\Users\Ana inside C:\Users\Ana Lee\) must not match; prose after the
// path must.
bool space_ends_home(std::string_view t, std::size_t after_space, std::string_view last_run) {
  for (const auto s : k_slash_spellings)
    if (ascii_icontains(last_run, s)) return true;
  const auto next = char_at(t, after_space);
  if (!next || !is_letter_or_digit(next->cp)) return true;
  std::size_t q = after_space;
  while (const auto c = char_at(t, q)) {
    if (!continues_name(c->cp) && c->cp != '~' && c->cp != '.') break;
    q += c->len;
  }
  if (last_run == "\\" && q + 1 < t.size()) {
    const char e = t[q + 1];
    if (e == 'n' || e == 'r' || e == 't' || e == '"') return true;  // an escape sequence follows
  }
  return !ascii_istarts_with(t, q, last_run);
}

// Whether a home path may end at `e`: a whole path, not the start of a longer
// name.
bool home_ends_at(std::string_view t, std::size_t e, bool windows_style, std::string_view last_run) {
  if (!at_boundary(t, e)) return false;
  if (e == t.size()) return true;
  const Char c = *char_at(t, e);
  if (continues_name(c.cp)) return false;
  switch (c.cp) {
    case '~': {
      // ANA~1 is a short name of another folder.
      const auto next = char_at(t, e + c.len);
      return !(windows_style && next && is_ascii_digit(next->cp));
    }
    case '.': {
      const auto next = char_at(t, e + c.len);
      return !next || !continues_name(next->cp);
    }
    case ' ':
      return !windows_style || last_run.empty() || space_ends_home(t, e + c.len, last_run);
    default:
      return true;
  }
}

std::size_t match_segments_from(std::string_view t, std::size_t p, const HomeForm& form, bool skip_first) {
  const auto& segs = form.segments;
  const bool ci = form.windows_style;
  std::string_view last_run;
  std::size_t i = 0;
  if (skip_first) {
    i = 1;
  } else {
    p = match_segment(t, p, segs[0], ci);
    if (p == k_no_match) return k_no_match;
    i = 1;
  }
  for (; i < segs.size(); ++i) {
    const std::size_t n = sep_run_len(t, p);
    if (n == 0) return k_no_match;
    std::size_t run = n;
    std::size_t m = match_segment(t, p + n, segs[i], ci);
    if (m == k_no_match && n != 1 && t[p + n - 1] == '\\') {
      // The backslash may open a Unicode escape that belongs to the segment.
      run = n - 1;
      m = match_segment(t, p + run, segs[i], ci);
    }
    if (m == k_no_match) return k_no_match;
    last_run = t.substr(p, run);
    p = m;
  }
  return home_ends_at(t, p, ci, last_run) ? p : k_no_match;
}

// --- Forms ---------------------------------------------------------------------

struct Match {
  std::size_t end = k_no_match;
  bool admin_share = false;
  bool windows_style = false;
};

bool is_drive_form(const HomeForm& form) {
  if (!form.windows_style || form.segments.empty()) return false;
  const std::string_view first = form.segments[0];
  return first.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(first[0])) && first[1] == ':';
}

// Forms not made by `parse_home` may hold nothing to match; they never match
// rather than match empty text.
bool is_usable(const HomeForm& form) {
  if (form.segments.empty()) return false;
  for (const auto& s : form.segments)
    if (s.empty()) return false;
  return true;
}

// Spellings without "C:" in front: a separator run, optionally a mount
// folder, and the drive letter as a folder; or the path below the drive.
Match match_without_drive(std::string_view t, std::size_t p, const HomeForm& form, char letter) {
  const std::size_t l = sep_run_len(t, p);
  if (l == 0) return {};
  std::size_t q = p + l;
  for (const std::string_view mount : {std::string_view("mnt"), std::string_view("cygdrive")}) {
    if (q + mount.size() < t.size() && ascii_istarts_with(t, q, mount)) {
      if (const std::size_t r = sep_run_len(t, q + mount.size())) q += mount.size() + r;
      break;
    }
  }
  if (q < t.size() && ascii_lower(t[q]) == letter && sep_run_len(t, q + 1) > 0)
    if (const std::size_t e = match_segments_from(t, q + 1, form, true); e != k_no_match)
      return {e, false, true};
  if (form.segments.size() >= 3) return {match_segments_from(t, p, form, true), false, true};
  return {};
}

Match match_drive_form(std::string_view t, std::size_t p, const HomeForm& form) {
  const char letter = ascii_lower(form.segments[0][0]);
  if (ascii_lower(t[p]) == letter && p + 1 < t.size()) {
    std::size_t skip = 0;
    bool admin = false;
    switch (t[p + 1]) {
      case ':':
      case '|':
        skip = 2;
        break;
      case '$':
        skip = 2;
        admin = true;
        break;
      case '%':
        if (p + 4 <= t.size() && at_boundary(t, p + 4)) {
          const char a = t[p + 2], b = ascii_lower(t[p + 3]);
          if (a == '2' && b == '4') {
            skip = 4;
            admin = true;
          } else if ((a == '7' && b == 'c') || (a == '3' && b == 'a')) {
            skip = 4;
          }
        }
        break;
      default:
        break;
    }
    if (skip != 0) return Match{match_segments_from(t, p + skip, form, true), admin, true};
  }
  // Both spellings without "C:" in front need a separator run at `p`.
  if (form.segments.size() == 1 || !can_begin_separator(byte_at(t, p))) return {};
  const Match m = match_without_drive(t, p, form, letter);
  // Only the first separator of a run starts one (tested last: it looks back
  // at every spelling).
  if (m.end == k_no_match || ends_with_separator(t, p)) return {};
  return m;
}

// A cheap first look: whether the byte at `p` can begin any spelling of the
// first character of `segment` (`match_segment` decides).
bool may_begin_segment(std::string_view t, std::size_t p, std::string_view segment, bool case_insensitive) {
  if (p >= t.size()) return false;
  const auto b = byte_at(t, p), s0 = byte_at(segment, 0);
  if (b == s0 || b == '%') return true;
  if (s0 >= 0x80) return b == '\\' || case_insensitive;  // escapes; ASCII may fold to it
  if (s0 == ' ' && (b == '\\' || b == '+')) return true;
  return case_insensitive &&
         ((is_ascii_alpha(s0) && ascii_lower(static_cast<char>(b)) == ascii_lower(static_cast<char>(s0))) ||
          b >= 0xC0);
}

Match match_form(std::string_view t, std::size_t p, const HomeForm& form) {
  if (is_drive_form(form)) return match_drive_form(t, p, form);
  std::size_t q = p;
  if (form.rooted) {
    const std::size_t l = longest_spelling(t, p, true);
    if (l == 0) return {};
    q += l;
    // Most slashes in a line begin some other path.
    if (!may_begin_segment(t, q, form.segments[0], form.windows_style)) return {};
  }
  return {match_segments_from(t, q, form, false), false, form.windows_style};
}

// Drops a verbatim (\\?\, \\.\), local-host (\\localhost\, \\127.0.0.1\) or
// UNC (\\?\UNC\localhost\) prefix written just before a Windows home: it
// would otherwise be left dangling before "<HOME>".
void trim_prefix(std::string& out, bool admin_share) {
  const std::string_view o = out;
  const RunBack tail = sep_run_back(o, o.size());
  if (tail.count == 0) return;
  if (admin_share && tail.start >= 9) {
    const std::size_t host = tail.start - 9;
    const std::string_view name = o.substr(host, 9);
    if (host > 0 && (ascii_ieq(name, "localhost") || name == "127.0.0.1")) {
      const RunBack before = sep_run_back(o, host);
      if (before.count >= 2) {
        out.resize(before.start);
        return;
      }
      if (before.count == 1 && before.start > 3 && ascii_ieq(o.substr(before.start - 3, 3), "unc")) {
        const RunBack mid = sep_run_back(o, before.start - 3);
        if (mid.count >= 1 && mid.start >= 1 && (o[mid.start - 1] == '?' || o[mid.start - 1] == '.')) {
          const RunBack lead = sep_run_back(o, mid.start - 1);
          if (lead.count >= 2) {
            out.resize(lead.start);
            return;
          }
        }
      }
    }
  }
  if (tail.start >= 2 && (o[tail.start - 1] == '?' || o[tail.start - 1] == '.')) {
    const RunBack lead = sep_run_back(o, tail.start - 1);
    if (lead.count >= 2) out.resize(lead.start);
  }
}

// Bytes at which some form could start. The scan for them is the whole cost
// of a line without the home, so a short list of them is searched sixteen
// bytes at a time where the processor allows.
class StartBytes {
 public:
  void add(unsigned char b) {
    // No spelling starts inside a multi-byte character.
    if ((b & 0xC0) == 0x80 || has(b)) return;
    on_[b >> 6] |= std::uint64_t{1} << (b & 63);
    if (few_count_ < few_.size()) few_[few_count_] = b;
    ++few_count_;  // past the array's size: too many for the vector scan
  }
  void add_lead_bytes() {
    for (unsigned b = 0xC0; b <= 0xFF; ++b) add(static_cast<unsigned char>(b));
  }

  // Call once after the last `add`.
  void seal() {
#if defined(__SSE2__)
    vector_scan_ = few_count_ != 0 && few_count_ <= k_few;
    if (vector_scan_)
      for (std::size_t k = 0; k < k_few; ++k)
        needles_[k] = _mm_set1_epi8(static_cast<char>(few_[k < few_count_ ? k : 0]));
#endif
  }

  // The first position at or after `p` holding a start byte, or the end.
  std::size_t next(std::string_view t, std::size_t p) const {
    const auto* b = reinterpret_cast<const unsigned char*>(t.data());
    const std::size_t n = t.size();
#if defined(__SSE2__)
    if (vector_scan_) {
      for (; n - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + p));
        __m128i hit = _mm_cmpeq_epi8(block, needles_[0]);
        for (std::size_t k = 1; k < k_few; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(block, needles_[k]));
        if (const int mask = _mm_movemask_epi8(hit)) return p + static_cast<std::size_t>(__builtin_ctz(mask));
      }
    }
#endif
    while (p < n && !has(b[p])) ++p;
    return p;
  }

 private:
  // A drive form needs its letter in two cases and six separator bytes.
  static constexpr std::size_t k_few = 8;
  bool has(unsigned char b) const { return (on_[b >> 6] >> (b & 63) & 1) != 0; }

  std::array<std::uint64_t, 4> on_{};  // a bit per byte value: cheap to clear per call
  std::array<unsigned char, k_few> few_{};
  std::size_t few_count_ = 0;
#if defined(__SSE2__)
  bool vector_scan_ = false;
  __m128i needles_[k_few];
#endif
};

void add_start_bytes(const HomeForm& form, StartBytes& on) {
  if (is_drive_form(form)) {
    const auto letter = static_cast<unsigned char>(ascii_lower(form.segments[0][0]));
    on.add(letter);
    on.add(static_cast<unsigned char>(letter - 'a' + 'A'));
    if (form.segments.size() >= 2)
      for (unsigned b = 0; b < 256; ++b)
        if (can_begin_separator(static_cast<unsigned char>(b))) on.add(static_cast<unsigned char>(b));
    return;
  }
  if (form.rooted) {
    for (const auto s : k_slash_spellings) on.add(static_cast<unsigned char>(s[0]));
    return;
  }
  // The first segment is matched directly: its first character, plain or
  // percent-encoded, or one of its other spellings.
  const std::string_view first = form.segments[0];
  const auto b0 = static_cast<unsigned char>(first[0]);
  on.add('%');
  on.add(b0);
  if (b0 == ' ') {
    on.add('\\');
    on.add('+');
  }
  if (b0 >= 0x80) on.add('\\');
  if (form.windows_style) {
    if (is_ascii_alpha(b0)) on.add(b0 ^ 0x20);
    on.add_lead_bytes();  // characters beyond ASCII may fold to it
  }
}

// The redacted text, or nothing when no home spelling occurs (no copy made).
std::optional<std::string> redact_if_found(std::string_view text, std::span<const HomeForm> forms) {
  StartBytes starts;
  bool any = false, all_usable = true;
  for (const auto& form : forms) {
    if (!is_usable(form)) {
      all_usable = false;
      continue;
    }
    add_start_bytes(form, starts);
    any = true;
  }
  if (!any) return std::nullopt;
  starts.seal();
  std::optional<std::string> out;
  std::size_t copied = 0;
  for (std::size_t p = starts.next(text, 0); p < text.size(); p = starts.next(text, p)) {
    Match best;
    for (const auto& form : forms) {
      if (!all_usable && !is_usable(form)) continue;
      const Match m = match_form(text, p, form);
      // On equal ends the later form wins.
      if (m.end != k_no_match && (best.end == k_no_match || m.end >= best.end)) best = m;
    }
    if (best.end == k_no_match) {
      ++p;
      continue;
    }
    if (!out) {
      out.emplace();
      out->reserve(text.size() + k_home_placeholder.size());
    }
    out->append(text.substr(copied, p - copied));
    if (best.windows_style) trim_prefix(*out, best.admin_share);
    out->append(k_home_placeholder);
    p = copied = best.end;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

}  // namespace

std::optional<HomeForm> parse_home(std::string_view home) {
  HomeForm form;
  form.windows_style = home.find('\\') != std::string_view::npos || (home.size() >= 2 && home[1] == ':');
  form.rooted = !form.windows_style && !home.empty() && home.front() == '/';
  std::size_t start = 0;
  for (std::size_t i = 0; i <= home.size(); ++i) {
    if (i < home.size() && !is_path_sep(home[i])) continue;
    const std::string_view piece = home.substr(start, i - start);
    if (!piece.empty() && piece != "?") form.segments.emplace_back(piece);  // "?" marks a verbatim prefix
    start = i + 1;
  }
  if (form.segments.empty()) return std::nullopt;
  return form;
}

std::string redact_forms(std::string_view text, std::span<const HomeForm> forms) {
  auto out = redact_if_found(text, forms);
  return out ? std::move(*out) : std::string(text);
}

std::string redact_home_text(std::string_view text, std::string_view home) {
  const auto form = parse_home(home);
  if (!form) return std::string(text);
  return redact_forms(text, std::span<const HomeForm>(&*form, 1));
}

const std::vector<HomeForm>& home_forms() {
  static const std::vector<HomeForm> forms = [] {
    std::vector<HomeForm> out;
    const auto home = base::current_home_dir();
    if (!home) return out;
    const std::string display = base::utf8_lossy(*home);
    if (display.empty()) return out;
    if (auto form = parse_home(display)) out.push_back(std::move(*form));
    return out;
  }();
  return forms;
}

std::string redact_user_path(const std::filesystem::path& path) {
  return redact_forms(base::display_path(path), home_forms());
}

std::optional<std::string> redact_log_message(std::string_view text) {
  const auto& forms = home_forms();
  if (forms.empty()) return std::nullopt;
  auto out = redact_if_found(text, forms);
  // A home spelled like the placeholder itself is replaced by the same bytes.
  if (out && *out == text) return std::nullopt;
  return out;
}

}  // namespace error_redaction
