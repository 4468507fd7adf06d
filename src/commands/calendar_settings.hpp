#pragma once
// The user's Google Calendar choices in the settings file: the calendars
// picked per connected account, the calendar shoot days are mirrored into,
// and whether mirroring is on. Entries of accounts that are no longer
// connected are pruned where they are met.
#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "commands/json_object_file.hpp"
#include "errors/command_error.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "runtime/task.hpp"

namespace commands::app_settings {

inline constexpr std::string_view k_selected_calendars_key = "googleCalendar.selectedCalendars";
inline constexpr std::string_view k_mirror_target_key = "googleCalendar.mirrorTarget";
inline constexpr std::string_view k_mirror_enabled_key = "googleCalendar.mirrorEnabled";
inline constexpr std::size_t k_max_selected_accounts = 10;
inline constexpr std::size_t k_max_calendars_per_selection = 250;

struct GoogleCalendarRef {
  std::string account_id;
  std::string calendar_id;
  bool operator==(const GoogleCalendarRef&) const = default;
};

struct GoogleCalendarAccountSelection {
  std::string account_id;
  std::vector<std::string> calendar_ids;
};

/// {"accountId", "calendarId"} in that order.
void to_json(nlohmann::ordered_json& out, const GoogleCalendarRef& ref);
/// {"accountId", "calendarIds"} in that order.
void to_json(nlohmann::ordered_json& out, const GoogleCalendarAccountSelection& selection);

/// The ids of the connected Google accounts, fetched before any settings lock
/// is taken; its error is the command's.
using ConnectedAccounts = std::function<base::Result<std::vector<std::string>, errors::CommandError>()>;

/// 1 to 255 bytes, each 0x21 to 0x7E.
bool is_valid_account_id(std::string_view id);
/// 1 to 1024 bytes of UTF-8 without C0 controls, U+007F or C1 controls.
bool is_valid_calendar_id(std::string_view id);

/// The stored mirror target when it reads as a reference whose two ids pass
/// their rules.
std::optional<GoogleCalendarRef> stored_mirror_target(const JsonObject& settings);
/// Removes a valid target whose account is not in `account_ids` and switches
/// mirroring off; true when it did.
bool prune_stale_mirror_target(JsonObject& settings, const std::vector<std::string>& account_ids);

base::Result<void, errors::CommandError> set_google_calendar_selection_at(
    const std::filesystem::path& directory, const std::string& account_id,
    const std::vector<std::string>& calendar_ids, const ConnectedAccounts& connected);
std::vector<GoogleCalendarAccountSelection> get_google_calendar_selections_at(const std::filesystem::path& directory);
base::Result<void, errors::CommandError> set_google_calendar_mirror_target_at(
    const std::filesystem::path& directory, const std::optional<GoogleCalendarRef>& target,
    const ConnectedAccounts& connected);
base::Result<std::optional<GoogleCalendarRef>, errors::CommandError> get_google_calendar_mirror_target_at(
    const std::filesystem::path& directory, const ConnectedAccounts& connected);
base::Result<void, errors::CommandError> set_google_calendar_mirror_enabled_at(const std::filesystem::path& directory,
                                                                              bool enabled,
                                                                              const ConnectedAccounts& connected);
base::Result<bool, errors::CommandError> get_google_calendar_mirror_enabled_at(const std::filesystem::path& directory,
                                                                              const ConnectedAccounts& connected);

/// Drops the account's selection and, when the mirror target is its, the
/// target with mirroring switched off. Called by the disconnect command after
/// its keychain work.
base::Result<void, errors::CommandError> forget_google_calendar_account_at(const std::filesystem::path& directory,
                                                                          std::string_view account_id);
base::Result<void, errors::CommandError> forget_google_calendar_account(const lib::AppHandle& app,
                                                                       std::string_view account_id);

runtime::Task<lib::CommandResult> set_google_calendar_selection(lib::AppHandle app, std::string account_id,
                                                                std::vector<std::string> calendar_ids);
runtime::Task<lib::CommandResult> get_google_calendar_selections(lib::AppHandle app);
runtime::Task<lib::CommandResult> set_google_calendar_mirror_target(lib::AppHandle app,
                                                                    std::optional<GoogleCalendarRef> target);
runtime::Task<lib::CommandResult> get_google_calendar_mirror_target(lib::AppHandle app);
runtime::Task<lib::CommandResult> set_google_calendar_mirror_enabled(lib::AppHandle app, bool enabled);
runtime::Task<lib::CommandResult> get_google_calendar_mirror_enabled(lib::AppHandle app);

}  // namespace commands::app_settings

namespace lib {
/// An object with the string members "accountId" and "calendarId"; other
/// members are ignored.
template <>
struct ArgReader<commands::app_settings::GoogleCalendarRef> {
  static base::Result<commands::app_settings::GoogleCalendarRef, std::string> read(const Json& value);
};
}  // namespace lib
