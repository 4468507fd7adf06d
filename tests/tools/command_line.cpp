/*
 * Turns the program's arguments into one `CommandLine`, or into the message for the first problem
 * found. A single pass from the left reads the options, converting values through the small
 * readers above it, and stops at the first argument that does not start with `--`; what remains is
 * positional. Only then is the mode chosen, because options may come in any order and conflicts
 * show only once all of them are known. The `seen_` flags carry that knowledge from the pass to
 * the checks.
 */
#include "tools/command_line.hpp"

#include <charconv>
#include <nlohmann/json.hpp>

#include "lib/test_settings.hpp"
#include "tools/call_arguments.hpp"

namespace harness {
namespace {

// An hour is far beyond any wait a test should make.
constexpr double k_max_timeout_seconds = 3600;

// Reads seconds and rounds to the nearest millisecond: 0.25 gives 250.5 after the added half, cut
// to 250 ms. The lower limit keeps the result at 1 ms or more.
base::Result<std::chrono::milliseconds, std::string> read_timeout(std::string_view text) {
  double seconds = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole text must be a number, so `5s` is refused for its leftover `s`. The lower bound is
  // written as a negated `>=` because `from_chars` also reads `nan`, which fails every comparison:
  // `seconds < 0.001` would let it through to the integer cast.
  if (error != std::errc() || stop != text.data() + text.size() || !(seconds >= 0.001) ||
      seconds > k_max_timeout_seconds)
    return base::fail("`--timeout` takes seconds from 0.001 to 3600, not `" + std::string(text) + "`");
  return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000 + 0.5));
}

// Splits at the first `=`, so a value may itself contain `=` or be empty: `a.b=x=y` gives key
// `a.b` and value `x=y`. Only the key is checked.
base::Result<std::pair<std::string, std::string>, std::string> read_setting(std::string_view text) {
  const auto equals = text.find('=');
  if (equals == std::string_view::npos) return base::fail("`--set` takes KEY=VALUE, not `" + std::string(text) + "`");
  const auto key = text.substr(0, equals);
  if (!lib::TestSettings::is_valid_key(key))
    return base::fail("`" + std::string(key) +
                      "` is not a test setting key: dot-separated words of a-z, 0-9, '_' and '-', each starting "
                      "with a letter");
  return std::pair(std::string(key), std::string(text.substr(equals + 1)));
}

// Reads an unsigned 64-bit count. `from_chars` takes no sign for an unsigned type and reports
// overflow as an error, so `-1` and a number beyond 64 bits are both refused instead of wrapping
// round.
base::Result<std::uint64_t, std::string> read_count(std::string_view text) {
  std::uint64_t count = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  if (text.empty() || error != std::errc() || stop != text.data() + text.size())
    return base::fail("`--cancel-after` takes a count of events, not `" + std::string(text) + "`");
  return count;
}

}  // namespace

// Options are recognised only before the command; once `i` rests on the first positional argument,
// later `--` words are positional too and make the count wrong. With no positional argument `i`
// ends at `args.size()`, for which `subspan` gives an empty span.
base::Result<CommandLine, std::string> parse_command_line(std::span<const char* const> args) {
  CommandLine out;
  bool seen_data_dir = false, seen_timeout = false, seen_script = false, seen_describe = false,
       seen_desktop = false, seen_cull = false, seen_profile = false, seen_cancel_after = false,
       seen_session = false;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string_view option = args[i];
    if (!option.starts_with("--")) break;  // the command
    // A repeat is not refused here: the later check that `--describe` is the sole argument catches
    // it.
    if (option == "--describe") {
      seen_describe = true;
      continue;
    }
    if (option == "--session") {
      if (seen_session) return base::fail(std::string("`--session` given twice"));
      seen_session = true;
      continue;
    }
    // Unknown names must be refused before a value is taken, since the selections below end in a
    // catch-all. A new option with a value has to be added here, to the choice of its flag and to
    // the branches that store it; otherwise it would share the flag of `--script` or be read as a
    // timeout.
    if (option != "--data-dir" && option != "--timeout" && option != "--script" && option != "--set" &&
        option != "--desktop-script" && option != "--cull" && option != "--profile" && option != "--cancel-after")
      return base::fail("unknown option `" + std::string(option) + "`");
    if (i + 1 == args.size()) return base::fail("`" + std::string(option) + "` needs a value");
    // The next argument is the value whatever it looks like: `--script --session` names a script
    // called `--session`. Advancing `i` keeps the loop from reading it again as an option.
    const std::string_view value = args[++i];
    // Handled ahead of the duplicate check because `--set` may be repeated, even with the same
    // key; the pairs keep their order.
    if (option == "--set") {
      auto setting = read_setting(value);
      if (!setting) return base::fail(std::move(setting).error());
      out.settings.push_back(std::move(setting).value());
      continue;
    }
    // A reference, so that one test and one assignment serve all the options that may be given
    // only once.
    bool& seen = option == "--data-dir"         ? seen_data_dir
                 : option == "--timeout"        ? seen_timeout
                 : option == "--desktop-script" ? seen_desktop
                 : option == "--cull"           ? seen_cull
                 : option == "--profile"        ? seen_profile
                 : option == "--cancel-after"   ? seen_cancel_after
                                                : seen_script;
    if (seen) return base::fail("`" + std::string(option) + "` given twice");
    seen = true;
    if (option == "--data-dir") {
      out.data_dir = std::filesystem::path(value);
    } else if (option == "--desktop-script") {
      out.desktop_script = std::filesystem::path(value);
    } else if (option == "--script") {
      out.script = std::string(value);
    } else if (option == "--cull") {
      out.cull_engagement = std::string(value);
    } else if (option == "--profile") {
      out.profile = std::string(value);
    } else if (option == "--cancel-after") {
      auto count = read_count(value);
      if (!count) return base::fail(std::move(count).error());
      out.cancel_after = count.value();
    } else {
      auto timeout = read_timeout(value);
      if (!timeout) return base::fail(std::move(timeout).error());
      out.timeout = timeout.value();
    }
  }
  const auto positional = args.subspan(i);

  // Tested first, so that `--describe` with anything else gets its own message and not one about
  // the other option.
  if (seen_describe) {
    if (args.size() != 1) return base::fail("`--describe` takes no other arguments");
    out.mode = CommandLine::Mode::Describe;
    return out;
  }
  // The flags are needed here because `out.profile` holds `lifestyle` even when no profile was
  // given. This comes before the session check, so `--session --profile x` is told about `--cull`.
  if ((seen_profile || seen_cancel_after) && !seen_cull)
    return base::fail("`--profile` and `--cancel-after` go with `--cull`");
  if (seen_session) {
    if (seen_script || seen_cull || !positional.empty())
      return base::fail("`--session` takes no command, no script and no `--cull`: standard input holds the calls");
    out.mode = CommandLine::Mode::Session;
    return out;
  }
  if (seen_cull) {
    if (seen_script || !positional.empty()) return base::fail("`--cull` takes no command and no script");
    out.mode = CommandLine::Mode::Cull;
    return out;
  }
  // Session and cull have returned by now and refused a script themselves, so only a stray command
  // can still conflict.
  if (seen_script) {
    if (!positional.empty()) return base::fail("`--script` takes no command: the script holds the calls");
    out.mode = CommandLine::Mode::Script;
    return out;
  }
  // No mode option was given, so this is a single call and `out.mode` keeps its default. Exactly
  // two positional arguments are needed; a command without arguments still has to pass `{}`.
  if (positional.size() != 2) return base::fail("expected COMMAND 'JSON-ARGS'");
  out.command = positional[0];
  out.args_json = positional[1];
  // Checked while reading the line, so that bad JSON counts as a command-line error and
  // `args_json` can be relied on to parse later.
  if (auto refused = arguments_refused(out.args_json)) return base::fail(std::move(*refused));
  return out;
}

// The defaults and limits in this text are typed by hand: the 30 seconds repeat
// `k_default_timeout` and `lifestyle` repeats the initial value of `CommandLine::profile`, so a
// change there needs one here.
std::string_view usage_text() {
  return "usage: lf_invoke [OPTIONS] COMMAND 'JSON-ARGS'   one call\n"
         "       lf_invoke [OPTIONS] --script FILE|-       the calls of a script (- reads standard input)\n"
         "       lf_invoke [OPTIONS] --session             script lines from standard input, each run as\n"
         "                                                 soon as it arrives (a test plays the interface)\n"
         "       lf_invoke --describe                      the commands, error codes and events as JSON\n"
         "       lf_invoke [OPTIONS] --cull ENGAGEMENT [--profile NAME|PATH] [--cancel-after N]\n"
         "                                                 culls the engagement as the finalize task would, with the\n"
         "                                                 models of CENTERFACE_MODEL_PATH, FACE_LANDMARKER_MODEL_PATH,\n"
         "                                                 EYE_STATE_MODEL_PATH and EXPRESSION_MODEL_PATH and the\n"
         "                                                 profile (a preset's name or a file; default lifestyle);\n"
         "                                                 prints each event, then {\"result\":summary} or\n"
         "                                                 {\"error\":...}; --cancel-after N cancels once N\n"
         "                                                 cull-progress events were printed (0: before the run)\n"
         "options:\n"
         "  --data-dir D        the data folder (default: the user's)\n"
         "  --set KEY=VALUE     a test-only setting that no shipped program reads\n"
         "                      (repeatable; a later value of a key wins)\n"
         "  --timeout SECONDS   the bound of every wait (default 30)\n"
         "  --desktop-script F  answers of the file dialogs, one JSON value a line: null\n"
         "                      (cancel), a path, a URL, or a list of them; each dialog\n"
         "                      request and opener call is printed as a JSON line\n"
         "                      (without it, dialogs close unanswered)\n"
         "  --set keychain=memory  a keychain in memory instead of the Secret Service\n"
         "  --set google.base_url=URL  Google's OAuth and Calendar hosts replaced by URL (a\n"
         "                      stand-in); --set google.redirect_wait_ms=N bounds a sign-in's\n"
         "                      wait for the browser (default 5000 then)\n"
         "  --set browser=B     the opener hands a web address to a fake browser: follow\n"
         "                      (signs in), slash, method-only or nothing\n"
         "  --set upload.allow_loopback=true  gallery uploads may go to http(s)://localhost\n"
         "                      or 127.0.0.1 (an object-storage stand-in)\n"
         "script lines (blank lines and # comments are skipped):\n"
         "  COMMAND JSON-ARGS   starts a call without waiting for its answer\n"
         "  wait                waits until every call so far is answered\n"
         "  wait-event NAME [N] waits until N (default 1) events NAME were seen in all\n"
         "standard output: one JSON line per event and per answer; logs go to standard error\n"
         "exit status: 0 every call resolved and every wait met, 1 a call was rejected,\n"
         "  2 a bad command line or script line, 3 a wait timed out\n";
}

}  // namespace harness
