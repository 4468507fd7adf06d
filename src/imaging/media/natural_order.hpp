#pragma once
// Natural ordering of file names: runs of digits compare as numbers, so
// IMG_2.JPG comes before IMG_10.JPG.
#include <compare>
#include <string_view>

namespace imaging::media {

/// Compares two UTF-8 texts in natural order: white space is skipped, digit
/// runs compare as numbers (digit by digit, like fractions, when either run
/// starts with 0), everything else by code point; a prefix sorts first.
std::strong_ordering natural_compare(std::string_view left, std::string_view right);

}  // namespace imaging::media
