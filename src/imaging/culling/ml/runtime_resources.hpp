#pragma once
// How many sessions each model pool gets: as many as the data-parallel pool
// has threads, as long as each fits 120 MiB of a share of available memory.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace imaging::culling::ml {

struct MemoryFigures {
  std::uint64_t total_bytes = 0;
  std::uint64_t available_bytes = 0;
};

/// The two variables the budget reads; none when unset or not valid UTF-8.
struct BudgetVariables {
  std::optional<std::string> memory_fraction;    // LUMENFOLD_MEMORY_BUDGET_FRACTION
  std::optional<std::string> session_pool_size;  // LUMENFOLD_SESSION_POOL_SIZE
};

struct ResourceBudget {
  unsigned session_pool_size = 1;
  std::uint64_t total_gb = 0;
  std::uint64_t available_gb = 0;
  std::uint64_t available_bytes = 0;
  float fraction = 0.3f;

  /// The budget of this machine now: memory from the system, the
  /// data-parallel pool's thread count and the environment. Never fails.
  static ResourceBudget detect();
};

inline constexpr std::uint64_t k_session_mib = 120;
inline constexpr float k_default_memory_fraction = 0.3f;

/// The budget for these figures (a pure function apart from its warnings,
/// target "imaging::runtime_resources").
ResourceBudget budget_for(const MemoryFigures& memory, std::size_t threads, const BudgetVariables& variables);

/// Total and available memory from /proc/meminfo text ("MemTotal",
/// "MemAvailable", in kB); a missing line reads 0.
MemoryFigures parse_meminfo(std::string_view text);

/// Memory figures of this machine now (0 when they cannot be read).
MemoryFigures read_memory();

/// `text` as an f32 when it is a plain decimal number (optional sign, digits
/// with an optional point and fraction, optional exponent) or "inf",
/// "infinity" or "nan" in any case; nothing otherwise (blanks and hex
/// included).
std::optional<float> parse_plain_float(std::string_view text);

/// `text` as an unsigned decimal: an optional '+', then digits only, no
/// overflow.
std::optional<std::uint64_t> parse_unsigned(std::string_view text);

/// An environment variable's value when it is set and valid UTF-8.
std::optional<std::string> utf8_env(const char* name);

}  // namespace imaging::culling::ml
