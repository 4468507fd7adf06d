/*
 * Works out how many sessions a model pool may hold from the thread count, the available memory
 * and two environment variables. `ResourceBudget::detect` gathers these inputs and passes them to
 * `budget_for`, which does the arithmetic. The strict number parsers serve both the variables and
 * the /proc/meminfo text. A variable that does not parse is logged and passed over, and memory
 * that cannot be read counts as zero, so the pool size never falls below one.
 */
#include "imaging/culling/ml/runtime_resources.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "base/utf8.hpp"
#include "imaging/culling/ml/float_text.hpp"
#include "logging/log.hpp"
#include "runtime/data_parallel.hpp"

namespace imaging::culling::ml {
namespace {

constexpr std::string_view k_target = "imaging::runtime_resources";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only `a` is folded, and only its ASCII letters, so `b` must be given in lower case.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// Quotes and backslashes inside the text get a backslash, so the end of the value stays visible in
// a log line: a"b is shown as "a\"b".
std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// How many decimal digits `text` holds from `at` on.
std::size_t digits_at(std::string_view text, std::size_t at) {
  // An `at` beyond the end gives 0, which callers rely on when the text stops right after a point
  // or an exponent mark.
  std::size_t n = 0;
  while (at + n < text.size() && is_digit(text[at + n])) ++n;
  return n;
}

// Takes the number from the first line that starts with `key` and a colon: "MemTotal:   16384 kB"
// gives 16384, the unit being ignored. No such line, or no readable number on it, gives 0.
std::uint64_t meminfo_kib(std::string_view text, std::string_view key) {
  std::size_t at = 0;
  while (at < text.size()) {
    // A last line without a newline ends at the end of the text; `at` then moves past it and the
    // loop stops.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    // The length test keeps the colon lookup in bounds, and the colon stops a longer name that
    // merely begins with `key` from matching.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
      std::size_t i = key.size() + 1;
      while (i < line.size() && line[i] == ' ') ++i;
      if (auto value = parse_unsigned(line.substr(i, digits_at(line, i)))) return *value;
      return 0;
    }
    at = end + 1;
  }
  return 0;
}

// Saturates at the largest value, since a wrapped product would turn a huge figure into a small
// one.
std::uint64_t kib_to_bytes(std::uint64_t kib) {
  return kib > std::numeric_limits<std::uint64_t>::max() / 1024 ? std::numeric_limits<std::uint64_t>::max()
                                                                 : kib * 1024;
}

}  // namespace

// The sign is removed here and applied at the end, because `from_chars` takes no leading '+'. The
// form is checked by hand before converting, so a second sign or trailing text is refused.
std::optional<float> parse_plain_float(std::string_view text) {
  std::string_view body = text;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  const bool negative = !text.empty() && text[0] == '-';
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity"))
    return negative ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  if (equals_ignoring_case(body, "nan")) return std::numeric_limits<float>::quiet_NaN();
  // Plain decimal: digits[.digits] or .digits, then an optional exponent.
  std::size_t i = digits_at(body, 0);
  // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." alone
  // does not.
  std::size_t mantissa_digits = i;
  if (i < body.size() && body[i] == '.') {
    const std::size_t fraction = digits_at(body, i + 1);
    mantissa_digits += fraction;
    i += 1 + fraction;
  }
  if (mantissa_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
    const std::size_t exponent = digits_at(body, j);
    // An exponent mark needs a digit after it: "1e" and "1e+" are refused.
    if (exponent == 0) return std::nullopt;
    i = j + exponent;
  }
  if (i != body.size()) return std::nullopt;
  float value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Beyond a float: read as a double and round, so too large becomes
    // infinite and too small zero, as a float literal reads.
    double wide = 0;
    const auto wide_ec = std::from_chars(body.data(), body.data() + body.size(), wide).ec;
    if (wide_ec == std::errc()) {
      // "1e39" fits a double but not a float. It is compared first because converting a double
      // outside the float range is undefined.
      value = wide > std::numeric_limits<float>::max() ? std::numeric_limits<float>::infinity()
                                                       : static_cast<float>(wide);
    } else {
      // Even a double cannot hold the number, so the exponent's sign decides: "1e-400" becomes 0
      // and "1e400" infinity.
      const std::size_t exponent = body.find_first_of("eE");
      const bool negative_exponent = exponent != std::string_view::npos && exponent + 1 < body.size() &&
                                     body[exponent + 1] == '-';
      value = negative_exponent ? 0.0f : std::numeric_limits<float>::infinity();
    }
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// After one optional '+', a character that is not a digit refuses the whole text, so "-1" and "12
// " give nothing. So does 18446744073709551616, one more than 64 bits hold.
std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty() || digits_at(text, 0) != text.size()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The value is copied because a later change to the environment may invalidate the pointer from
// `getenv`.
std::optional<std::string> utf8_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !base::is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

MemoryFigures parse_meminfo(std::string_view text) {
  return {kib_to_bytes(meminfo_kib(text, "MemTotal")), kib_to_bytes(meminfo_kib(text, "MemAvailable"))};
}

MemoryFigures read_memory() {
  std::ifstream in("/proc/meminfo");
  std::ostringstream text;
  // If the file cannot be opened the text stays empty, and both figures parse as 0.
  text << in.rdbuf();
  return parse_meminfo(text.str());
}

// With 8 threads, 2 GiB available and the default fraction, the share is 2048 * 0.3 = 614 MiB,
// room for 5 sessions of 120 MiB, so the pool gets 5. With 8 GiB the share would fit 20, and the
// thread count limits the pool to 8.
ResourceBudget budget_for(const MemoryFigures& memory, std::size_t threads, const BudgetVariables& variables) {
  ResourceBudget budget;
  // The shifts round down to whole GiB, so 1.9 GiB reads as 1; `available_bytes` keeps the exact
  // figure.
  budget.total_gb = memory.total_bytes >> 30;
  budget.available_gb = memory.available_bytes >> 30;
  budget.available_bytes = memory.available_bytes;
  float fraction = k_default_memory_fraction;
  if (variables.memory_fraction) {
    const auto parsed = parse_plain_float(*variables.memory_fraction);
    if (!parsed) {
      LF_WARN(k_target, "LUMENFOLD_MEMORY_BUDGET_FRACTION=" + quote_text(*variables.memory_fraction) +
                            " is not a float; ignoring");
    } else if (!(*parsed > 0.0f && *parsed <= 1.0f)) {
      // The range test is negated as a whole so that NaN, which fails both comparisons, is refused
      // here too.
      LF_WARN(k_target, "LUMENFOLD_MEMORY_BUDGET_FRACTION=" + float_text(*parsed) +
                            " is outside (0.0, 1.0]; ignoring");
    } else {
      fraction = *parsed;
    }
  }
  // A valid pool size from the environment replaces the computed one outright: neither threads nor
  // memory limit it. Zero is raised to 1.
  std::optional<std::uint64_t> fixed;
  if (variables.session_pool_size) {
    fixed = parse_unsigned(*variables.session_pool_size);
    if (!fixed)
      LF_WARN(k_target, "LUMENFOLD_SESSION_POOL_SIZE=" + quote_text(*variables.session_pool_size) +
                            " is not a positive integer; ignoring");
    else if (*fixed == 0)
      fixed = 1;
  }
  const double budget_mib = static_cast<double>(fraction) * static_cast<double>(memory.available_bytes >> 20);
  std::uint64_t mib = 0;
  // Converting a double of 2^64 or more to a 64-bit integer is undefined, so it is clamped first.
  if (budget_mib >= 18446744073709551616.0)
    mib = std::numeric_limits<std::uint64_t>::max();
  else if (budget_mib > 0)
    mib = static_cast<std::uint64_t>(budget_mib);
  // The inner maximum counts zero threads as one; the outer one still grants a session when the
  // share is below 120 MiB.
  const std::uint64_t computed = std::max<std::uint64_t>(std::min<std::uint64_t>(std::max<std::size_t>(threads, 1), mib / k_session_mib), 1);
  const std::uint64_t size = fixed ? *fixed : computed;
  // Clamped before narrowing: with a 32-bit `unsigned`, 4294967296 would otherwise turn into 0.
  budget.session_pool_size = static_cast<unsigned>(std::min<std::uint64_t>(size, std::numeric_limits<unsigned>::max()));
  budget.fraction = fraction;
  return budget;
}

// Nothing is cached, so calls made at different times can give different sizes as available memory
// changes.
ResourceBudget ResourceBudget::detect() {
  return budget_for(read_memory(), runtime::data_parallel_threads(),
                    {utf8_env("LUMENFOLD_MEMORY_BUDGET_FRACTION"), utf8_env("LUMENFOLD_SESSION_POOL_SIZE")});
}

}  // namespace imaging::culling::ml
