/*
 * Looks for a running editor by process name, and asks the desktop's launcher to start it, turning
 * a failure into a command error. The two paths are independent: launching does not first check
 * whether the editor runs. Either accepts a null pointer, which the probe answers with false and
 * the launch with an error.
 */
#include "imaging/edit_bridge/editor_liveness.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/utf8.hpp"
#include "platform/app_launcher.hpp"
#include "platform/process_list.hpp"

namespace imaging::edit_bridge::editor_liveness {
namespace {

using errors::CommandError;
using errors::CommandErrorCode;

// The result is a view into `text`, which must outlive it; text of blanks alone gives an empty
// view.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view k_blanks = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(k_blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(k_blanks) - first + 1);
}

}  // namespace

bool names_lightroom(std::string_view process_name) {
  std::string lowered;
  // The root locale keeps the match independent of the user's language: Turkish rules would lower
  // the "I" of "LIGHTROOM" to a dotless letter, and the search would miss it.
  icu::UnicodeString::fromUTF8(base::utf8_lossy(process_name)).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
  return lowered.find("lightroom") != std::string::npos;
}

bool probe_lightroom_running(const platform::ProcessList* processes) {
  if (!processes) return false;
  for (const auto& name : processes->names())
    if (names_lightroom(name)) return true;
  return false;
}

base::Result<void, CommandError> launch_lightroom_impl(platform::AppLauncher* launcher) {
  if (!launcher)
    return base::fail(CommandError(CommandErrorCode::EditorLaunchFailed,
                                   "Could not start Lightroom: no application launcher is available"));
  auto launched = launcher->launch(k_lightroom_app_name);
  if (launched) return {};
  const auto& failure = launched.error();
  if (failure.kind == platform::LaunchFailure::Kind::NotStarted)
    return base::fail(CommandError(CommandErrorCode::EditorLaunchFailed, "Could not start Lightroom: " + failure.text));
  // std::string copies the trimmed view within this same expression, before temporaries it may
  // point into are destroyed.
  return base::fail(CommandError(CommandErrorCode::EditorLaunchFailed,
                                 "Could not open Lightroom automatically: " +
                                     std::string(trimmed(base::utf8_lossy(failure.text)))));
}

}  // namespace imaging::edit_bridge::editor_liveness
