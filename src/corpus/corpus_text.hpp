#pragma once
// The text rules shared by the corpus files and the corpus tools' command
// lines: strict unsigned decimals with fixed refusal reasons, Unicode white
// space trimming, line splitting and whole-file reading.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace corpus::text {

/// Reasons a decimal is refused; scripts compare these texts.
inline constexpr std::string_view k_empty_integer = "cannot parse integer from empty string";
inline constexpr std::string_view k_invalid_digit = "invalid digit found in string";
inline constexpr std::string_view k_too_large = "number too large to fit in target type";

/// An optional leading "+", then one or more ASCII digits, at most
/// 4294967295. Digits are read left to right, so an overflow is reported
/// before a bad character after it. No white space is allowed anywhere.
base::Result<std::uint32_t, std::string> parse_u32(std::string_view text);

/// The same rules with the limit 255.
base::Result<std::uint8_t, std::string> parse_u8(std::string_view text);

/// True for the characters of the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

/// `text` without leading and trailing Unicode white space. Ill-formed UTF-8
/// is never white space, so it stops the trimming where it stands.
std::string_view trim(std::string_view text);

/// The lines of `text`: cut at every line feed, a carriage return directly
/// before a line feed removed with it; the last line needs no line feed and
/// nothing after a final line feed forms a line. An empty text has none.
std::vector<std::string_view> split_lines(std::string_view text);

/// Reads the whole file as UTF-8 text. The error is the system's reason, or
/// "stream did not contain valid UTF-8".
base::Result<std::string, std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace corpus::text
