#pragma once
// Panics of the native core, and the one report each of them becomes.
//
// A panic is a failure that no caller can handle as a value:
//  - an exception that leaves the body of a task or a thread: whoever runs
//    such bodies catches it and calls `report_current_exception` (or runs the
//    body through `run_guarded`);
//  - a call of std::terminate (an exception nobody caught, a throw through
//    noexcept, ...);
//  - a fatal signal: SIGSEGV, SIGBUS, SIGFPE, SIGILL or SIGABRT.
// Expected failures are error values and never panics.
//
// Once logging is active a panic becomes one error record with the target
// "panic" (and, when LUMENFOLD_BACKTRACE asks for it, one warning record
// with the backtrace). Before that it goes to standard error as it would
// without the hook.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace logging::panic_hook {

/// Opens both panic records ("native-core panic on thread ..."). The web
/// interface recognises panic lines by this word, so it changes on both sides
/// together or not at all.
inline constexpr std::string_view k_core_word = "native-core";

/// The payload reported for a panic whose payload is not text.
inline constexpr std::string_view k_non_string_payload = "<non-string panic payload>";

/// The text of the exception being handled (a std::exception's what(), a
/// thrown string), or nothing when there is none or it carries no text.
std::optional<std::string> current_exception_text();

/// Longer payloads keep this many Unicode scalar values and get the marker.
inline constexpr std::size_t k_max_payload_chars = 2000;
inline constexpr std::string_view k_truncated_marker = "\u2026 [truncated]";

/// The location of panics that carry none of their own (std::terminate and
/// fatal signals): file "<unknown>", line 0, column 0.
inline constexpr std::string_view k_unknown_file = "<unknown>";

struct PanicLocation {
  std::string file;
  std::uint_least32_t line = 0;
  std::uint_least32_t column = 0;

  static PanicLocation from(const std::source_location& where);
};

struct PanicInfo {
  std::optional<std::string> payload;  // none: the payload is not text
  PanicLocation location;
};

/// Installs the std::terminate handler and the fatal-signal handlers, keeping
/// the ones in place before, and gives the calling thread an alternate signal
/// stack. Only the first call has an effect.
void install();

/// Gives the calling thread its own alternate signal stack (once; released
/// when the thread ends), so that the fatal-signal report is still written
/// when the thread overflowed its stack. Every long-lived thread of the
/// process calls this when it starts.
void use_alternate_signal_stack() noexcept;

/// Reports one panic on the calling thread: when logging is active, as the
/// panic records followed by a flush of the logging facility; otherwise as one
/// line on standard error. Never throws.
void report(const PanicInfo& info) noexcept;

/// Reports the exception being handled. Its payload is the what() text of a
/// std::exception or a thrown std::string or C string; anything else is not
/// text. A C++ exception does not carry where it was thrown, so the location
/// is `where`: the place that caught it (by default the caller's line).
void report_current_exception(std::source_location where = std::source_location::current()) noexcept;

/// Runs a task or thread body; an exception that leaves it is reported as a
/// panic at `where` and ends there. True when the body returned normally.
template <class Fn>
bool run_guarded(Fn&& fn, std::source_location where = std::source_location::current()) noexcept {
  try {
    std::forward<Fn>(fn)();
    return true;
  } catch (...) {
    report_current_exception(where);
    return false;
  }
}

/// The calling thread's name as panic reports give it: "main" for the
/// process's main thread; "<unnamed>" for a thread with no name of its own.
/// On Linux a new thread starts with the name of the thread that created it,
/// which for unnamed threads is the program's name; a thread other than the
/// main one that still carries the program's name (or none) counts as unnamed.
std::string current_thread_name();

/// The backtrace switch: LUMENFOLD_BACKTRACE set to anything but "0" turns it
/// on (`value` is the variable's text, null when it is not set).
bool backtrace_switch_on(const char* value) noexcept;

namespace detail {
/// Writes "[%Y-%m-%d][%H:%M:%S]" (UTC) for `unix_seconds` into `out` without
/// calling into the C library, so that signal handlers can use it.
void write_stamp(std::int64_t unix_seconds, char (&out)[23]) noexcept;
}  // namespace detail

}  // namespace logging::panic_hook
