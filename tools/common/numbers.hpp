#pragma once
// Strict number reading for the corpus tools' arguments and files, and the
// number forms their output uses.
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "corpus/corpus_text.hpp"

namespace tools::common {

/// Unsigned decimals: an optional "+", digits only, with the refusal reasons
/// "cannot parse integer from empty string", "invalid digit found in string"
/// and "number too large to fit in target type".
using corpus::text::parse_u32;
using corpus::text::parse_u8;

inline constexpr std::string_view k_empty_float = "cannot parse float from empty string";
inline constexpr std::string_view k_invalid_float = "invalid float literal";

/// A decimal number: optional sign, digits with an optional point (at least
/// one digit in all), an optional exponent ("e" or "E", optional sign,
/// digits); or "inf", "infinity" or "nan" in any case, optionally signed.
/// Nothing else: no blanks, no hexadecimal, no "nan(...)". Values beyond
/// the double range read as infinity.
base::Result<double, std::string> parse_f64(std::string_view text);

/// The shortest decimal text that reads back as `value`, never in exponent
/// form: 70 for 70.0, 72.5, 0.00001; "NaN", "inf" and "-inf" for the
/// special values.
std::string shortest(double value);

}  // namespace tools::common
