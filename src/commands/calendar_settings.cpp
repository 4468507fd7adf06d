/*
 * Keeps three Google Calendar choices in the shared settings file: calendar lists by account, one
 * mirror target and a mirror switch. Setters check their input, ask for the connected accounts
 * where the change depends on them, and only then take `app_settings_lock` to load, change and
 * write the whole object. Because that lookup runs without the lock, the mirror functions compare
 * the target again once they hold it. Reading the mirror target or switch can also write, since a
 * target of a disconnected account is pruned on the way. The coroutines at the end run this work
 * through `run_blocking`.
 */
#include "commands/calendar_settings.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/lock_recover.hpp"
#include "base/utf8.hpp"
#include "command_kit/app_folders.hpp"
#include "command_kit/run_blocking.hpp"
#include "commands/app_settings.hpp"
#include "integrations/google_calendar/state.hpp"
#include "logging/log.hpp"

namespace lib {

base::Result<commands::app_settings::GoogleCalendarRef, std::string>
ArgReader<commands::app_settings::GoogleCalendarRef>::read(const Json& value) {
  if (!value.is_object()) return base::fail("type must be object, but is " + std::string(value.type_name()));
  commands::app_settings::GoogleCalendarRef ref;
  // Both members go through the same checks, each paired with the field it fills. The first
  // problem ends the read: {"calendarId": 5} reports the missing `accountId`, not the number.
  for (const auto& [key, field] : {std::pair{"accountId", &ref.account_id}, std::pair{"calendarId", &ref.calendar_id}}) {
    const auto found = value.find(key);
    if (found == value.end()) return base::fail(std::string("missing field `") + key + "`");
    if (!found->is_string()) return base::fail(std::string("`") + key + "` must be a string");
    *field = found->get<std::string>();
  }
  return ref;
}

}  // namespace lib

namespace commands::app_settings {
namespace {

using errors::CommandError;
using errors::CommandErrorCode;

constexpr std::string_view k_log_target = "commands::app_settings";
constexpr std::size_t k_max_account_id_bytes = 255;
constexpr std::size_t k_max_calendar_id_bytes = 1024;

CommandError invalid_selection() { return CommandError(CommandErrorCode::Internal, "Invalid calendar selection"); }

bool contains(const std::vector<std::string>& ids, std::string_view id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Anything but a stored boolean true counts as off, so a missing key or the string "true" gives
// false.
bool mirror_enabled(const JsonObject& settings) {
  const auto found = settings.find(k_mirror_enabled_key);
  return found != settings.end() && found->is_boolean() && found->get<bool>();
}

// One bad entry rejects the whole list: ["a", 3] gives none rather than ["a"], while [] gives an
// empty list.
std::optional<std::vector<std::string>> parse_calendar_id_list(const JsonObject& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> ids;
  for (const auto& item : value) {
    if (!item.is_string()) return std::nullopt;
    ids.push_back(item.get<std::string>());
  }
  return ids;
}

// Checks only the form of the two ids; whether the account is connected is left to the caller.
base::Result<void, CommandError> check_target(const GoogleCalendarRef& target) {
  if (!is_valid_account_id(target.account_id) || !is_valid_calendar_id(target.calendar_id))
    return base::fail(invalid_selection());
  return {};
}

// Prunes a mirror target that is still the one read before the lock, and
// saves that; a failed save is only logged, and the answer comes from memory.
JsonObject prune_target_if_unchanged(const std::filesystem::path& directory, const GoogleCalendarRef& seen,
                                     const std::vector<std::string>& connected) {
  const auto guard = base::lock_recover(app_settings_lock());
  auto settings = load(directory);
  // If another call replaced or removed the target since `seen` was read, the comparison fails and
  // nothing is pruned, because the account list may be older than the new target. The comparison
  // must run first, as the prune changes `settings`.
  if (stored_mirror_target(settings) == seen && prune_stale_mirror_target(settings, connected)) {
    if (!write_json_object_atomic(directory, k_settings_file, settings))
      LF_WARN(k_log_target, "Could not save the pruned Google Calendar mirror target");
  }
  return settings;
}

// The returned function holds its own copy of the handle and looks nothing up until it is called,
// so paths that return early cost no lookup.
ConnectedAccounts connected_of(const lib::AppHandle& app) {
  return [app] { return integrations::google_calendar::listed_account_ids(app); };
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const GoogleCalendarRef& ref) {
  out = nlohmann::ordered_json::object();
  out["accountId"] = ref.account_id;
  out["calendarId"] = ref.calendar_id;
}

void to_json(nlohmann::ordered_json& out, const GoogleCalendarAccountSelection& selection) {
  out = nlohmann::ordered_json::object();
  out["accountId"] = selection.account_id;
  out["calendarIds"] = selection.calendar_ids;
}

bool is_valid_account_id(std::string_view id) {
  if (id.empty() || id.size() > k_max_account_id_bytes) return false;
  // Bytes from 0x80 up fail whether `char` is signed or not: they are either negative, so below
  // 0x21, or above 0x7E. A space, 0x20, fails too.
  return std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

bool is_valid_calendar_id(std::string_view id) {
  if (id.empty() || id.size() > k_max_calendar_id_bytes) return false;
  // Steps by code point, not by byte, since a byte test would refuse valid text: "À" is C3 80, and
  // its second byte alone looks like a C1 control, while the decoded value 0xC0 passes. The size
  // limit above still counts bytes.
  for (std::size_t at = 0; at < id.size();) {
    const auto c = base::decode_utf8(id, at);
    // A length of zero is treated as malformed text; without this return `at` would never advance
    // and the loop would not end.
    if (c.length == 0) return false;
    if (c.value < 0x20 || (c.value >= 0x7F && c.value <= 0x9F)) return false;
    at += c.length;
  }
  return true;
}

// A malformed target reads the same as none. Pruning therefore leaves it in the file, and it goes
// only when a target is set or cleared.
std::optional<GoogleCalendarRef> stored_mirror_target(const JsonObject& settings) {
  const auto found = settings.find(k_mirror_target_key);
  if (found == settings.end() || !found->is_object()) return std::nullopt;
  const auto account = found->find("accountId");
  const auto calendar = found->find("calendarId");
  if (account == found->end() || !account->is_string() || calendar == found->end() || !calendar->is_string())
    return std::nullopt;
  GoogleCalendarRef ref{account->get<std::string>(), calendar->get<std::string>()};
  if (!is_valid_account_id(ref.account_id) || !is_valid_calendar_id(ref.calendar_id)) return std::nullopt;
  return ref;
}

bool prune_stale_mirror_target(JsonObject& settings, const std::vector<std::string>& account_ids) {
  const auto target = stored_mirror_target(settings);
  // On false `settings` is untouched, so a caller can skip the write.
  if (!target || contains(account_ids, target->account_id)) return false;
  settings.erase(std::string(k_mirror_target_key));
  // The switch goes off with the target; left on, it would apply at once to whichever target is
  // chosen next.
  settings[std::string(k_mirror_enabled_key)] = false;
  LF_INFO(k_log_target, "Pruned a stale Google Calendar mirror target");
  return true;
}

base::Result<void, CommandError> set_google_calendar_selection_at(const std::filesystem::path& directory,
                                                                  const std::string& account_id,
                                                                  const std::vector<std::string>& calendar_ids,
                                                                  const ConnectedAccounts& connected) {
  // Exactly 250 calendars pass and 251 fail. An empty list is valid and is stored as such, so the
  // account keeps its entry and still counts towards the account limit.
  if (!is_valid_account_id(account_id) || calendar_ids.size() > k_max_calendars_per_selection ||
      !std::all_of(calendar_ids.begin(), calendar_ids.end(), [](const auto& id) { return is_valid_calendar_id(id); }))
    return base::fail(invalid_selection());
  auto accounts = connected();
  if (!accounts) return base::fail(std::move(accounts).error());
  // The account being saved counts as connected here, so neither its old entry nor a mirror target
  // on it is pruned if the fetched list lacks it. A duplicate does no harm, as `kept` is only
  // searched.
  auto kept = accounts.value();
  kept.push_back(account_id);

  const auto guard = base::lock_recover(app_settings_lock());
  auto settings = load(directory);
  (void)prune_stale_mirror_target(settings, kept);
  // A stored value that is not an object is dropped and replaced by a fresh one. A proper one is
  // moved out, which leaves `settings` incomplete until the assignment before the write puts it
  // back.
  JsonObject selections = JsonObject::object();
  if (const auto found = settings.find(k_selected_calendars_key); found != settings.end() && found->is_object())
    selections = std::move(*found);
  std::size_t pruned = 0;
  for (auto it = selections.begin(); it != selections.end();) {
    if (contains(kept, it.key())) {
      ++it;
    } else {
      // `erase` returns the entry after the removed one, so the iterator is advanced by hand only
      // when an entry stays.
      it = selections.erase(it);
      ++pruned;
    }
  }
  if (pruned > 0) LF_INFO(k_log_target, "Pruned " + std::to_string(pruned) + " stale Google Calendar selection(s)");
  // Counted after pruning: 10 stored accounts of which 2 are stale leave 8, so a new one fits as
  // the ninth. With 10 left a new account is refused, but an existing one can still change its
  // list. A refusal returns before the write, so the file keeps its old content.
  if (!selections.contains(account_id) && selections.size() >= k_max_selected_accounts)
    return base::fail(invalid_selection());
  selections[account_id] = calendar_ids;
  settings[std::string(k_selected_calendars_key)] = std::move(selections);
  return write_json_object_atomic(directory, k_settings_file, settings);
}

// Reads without the lock and without asking which accounts are connected, and writes nothing back.
// An entry with an invalid account id or an unreadable list is left out, and the others are still
// returned.
std::vector<GoogleCalendarAccountSelection> get_google_calendar_selections_at(const std::filesystem::path& directory) {
  const auto settings = load(directory);
  std::vector<GoogleCalendarAccountSelection> out;
  const auto found = settings.find(k_selected_calendars_key);
  if (found == settings.end() || !found->is_object()) return out;
  for (auto it = found->begin(); it != found->end(); ++it) {
    if (!is_valid_account_id(it.key())) continue;
    auto ids = parse_calendar_id_list(it.value());
    if (ids) out.push_back({it.key(), std::move(*ids)});
  }
  return out;
}

base::Result<void, CommandError> set_google_calendar_mirror_target_at(const std::filesystem::path& directory,
                                                                      const std::optional<GoogleCalendarRef>& target,
                                                                      const ConnectedAccounts& connected) {
  // Clearing the target skips the account lookup, so it works even when that lookup would fail.
  if (target) {
    if (auto checked = check_target(*target); !checked) return checked;
    auto accounts = connected();
    if (!accounts) return base::fail(std::move(accounts).error());
    if (!contains(accounts.value(), target->account_id))
      return base::fail(CommandError(CommandErrorCode::CalendarNotConnected, "Google Calendar account not connected"));
  }
  const auto guard = base::lock_recover(app_settings_lock());
  auto settings = load(directory);
  // The nested braces build a JSON object, because each inner pair starts with a string. The
  // mirror switch is not touched, whether a target is set or cleared.
  if (target)
    settings[std::string(k_mirror_target_key)] = {{"accountId", target->account_id},
                                                  {"calendarId", target->calendar_id}};
  else
    settings.erase(std::string(k_mirror_target_key));
  return write_json_object_atomic(directory, k_settings_file, settings);
}

base::Result<std::optional<GoogleCalendarRef>, CommandError> get_google_calendar_mirror_target_at(
    const std::filesystem::path& directory, const ConnectedAccounts& connected) {
  // This first read only decides whether a lookup is needed; with no target stored there is
  // nothing to compare and the accounts are not asked for.
  const auto seen = stored_mirror_target(load(directory));
  if (!seen) return std::optional<GoogleCalendarRef>();
  auto accounts = connected();
  if (!accounts) return base::fail(std::move(accounts).error());
  // The answer comes from the settings loaded under the lock, so a target that another call stored
  // during the lookup is returned instead of `seen`.
  return stored_mirror_target(prune_target_if_unchanged(directory, *seen, accounts.value()));
}

base::Result<void, CommandError> set_google_calendar_mirror_enabled_at(const std::filesystem::path& directory,
                                                                       bool enabled,
                                                                       const ConnectedAccounts& connected) {
  const auto seen = stored_mirror_target(load(directory));
  // Empty means the accounts were not asked for, which differs from an empty list: that one says
  // no account is connected and makes any target stale. Switching off never asks, so it cannot
  // fail on the lookup.
  std::optional<std::vector<std::string>> accounts;
  if (enabled && seen) {
    auto listed = connected();
    if (!listed) return base::fail(std::move(listed).error());
    accounts = std::move(listed).value();
  }
  const auto guard = base::lock_recover(app_settings_lock());
  auto settings = load(directory);
  // A stale target goes while the switch still ends up on.
  if (accounts && stored_mirror_target(settings) == seen) (void)prune_stale_mirror_target(settings, *accounts);
  // Has to follow the prune, which writes false to this same key; the other way round, switching
  // on with a stale target would leave mirroring off.
  settings[std::string(k_mirror_enabled_key)] = enabled;
  return write_json_object_atomic(directory, k_settings_file, settings);
}

base::Result<bool, CommandError> get_google_calendar_mirror_enabled_at(const std::filesystem::path& directory,
                                                                       const ConnectedAccounts& connected) {
  // With the switch off the answer is settled without an account lookup.
  if (!mirror_enabled(load(directory))) return false;
  const auto settings = load(directory);
  const auto seen = stored_mirror_target(settings);
  // With no valid target there is nothing to prune, so the switch is reported as stored, even when
  // it is on.
  if (!seen) return mirror_enabled(settings);
  auto accounts = connected();
  if (!accounts) return base::fail(std::move(accounts).error());
  // A prune also clears the switch, so a stale target makes this answer false although the file
  // said true a moment before.
  return mirror_enabled(prune_target_if_unchanged(directory, *seen, accounts.value()));
}

base::Result<void, CommandError> forget_google_calendar_account_at(const std::filesystem::path& directory,
                                                                   std::string_view account_id) {
  // Needs no list of connected accounts; the id alone decides what goes. An account without any
  // entry is no error, and the file is written all the same.
  if (!is_valid_account_id(account_id)) return base::fail(invalid_selection());
  const auto guard = base::lock_recover(app_settings_lock());
  auto settings = load(directory);
  if (const auto found = settings.find(k_selected_calendars_key); found != settings.end() && found->is_object())
    found->erase(std::string(account_id));
  // The switch is cleared only along with this account's own target; a target on another account
  // keeps mirroring as it was.
  if (const auto target = stored_mirror_target(settings); target && target->account_id == account_id) {
    settings.erase(std::string(k_mirror_target_key));
    settings[std::string(k_mirror_enabled_key)] = false;
  }
  return write_json_object_atomic(directory, k_settings_file, settings);
}

// Does not go through `run_blocking`, so the wait for the lock and the file work happen on the
// calling thread.
base::Result<void, CommandError> forget_google_calendar_account(const lib::AppHandle& app,
                                                                std::string_view account_id) {
  auto data_dir = command_kit::app_data_dir(app);
  if (!data_dir) return base::fail(errors::to_command_error(std::move(data_dir).error()));
  return forget_google_calendar_account_at(data_dir.value(), account_id);
}

// The arguments live in the coroutine frame across the `co_await`, which is why the work can
// capture them by reference. `connected_of` is called inside the work, so the account lookup runs
// there too.
runtime::Task<lib::CommandResult> set_google_calendar_selection(lib::AppHandle app, std::string account_id,
                                                                std::vector<std::string> calendar_ids) {
  co_return co_await command_kit::run_blocking(app, command_kit::in_data_dir(), [&](const std::filesystem::path& dir) {
    return set_google_calendar_selection_at(dir, account_id, calendar_ids, connected_of(app));
  });
}

runtime::Task<lib::CommandResult> get_google_calendar_selections(lib::AppHandle app) {
  co_return co_await command_kit::run_blocking(app, command_kit::in_data_dir(), [&](const std::filesystem::path& dir) {
    // Converted through the `to_json` overload above; with no selections the caller gets an empty
    // array, not null.
    return lib::Json(get_google_calendar_selections_at(dir));
  });
}

runtime::Task<lib::CommandResult> set_google_calendar_mirror_target(lib::AppHandle app,
                                                                    std::optional<GoogleCalendarRef> target) {
  co_return co_await command_kit::run_blocking(app, command_kit::in_data_dir(), [&](const std::filesystem::path& dir) {
    return set_google_calendar_mirror_target_at(dir, target, connected_of(app));
  });
}

runtime::Task<lib::CommandResult> get_google_calendar_mirror_target(lib::AppHandle app) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::in_data_dir(), [&](const std::filesystem::path& dir) -> base::Result<lib::Json, CommandError> {
        auto target = get_google_calendar_mirror_target_at(dir, connected_of(app));
        if (!target) return base::fail(std::move(target).error());
        // Two layers are unpacked: a failed lookup has already returned as an error, while a
        // missing target is a success that answers null.
        return target.value() ? lib::Json(*target.value()) : lib::Json(nullptr);
      });
}

runtime::Task<lib::CommandResult> set_google_calendar_mirror_enabled(lib::AppHandle app, bool enabled) {
  co_return co_await command_kit::run_blocking(app, command_kit::in_data_dir(), [&](const std::filesystem::path& dir) {
    return set_google_calendar_mirror_enabled_at(dir, enabled, connected_of(app));
  });
}

runtime::Task<lib::CommandResult> get_google_calendar_mirror_enabled(lib::AppHandle app) {
  co_return co_await command_kit::run_blocking(app, command_kit::in_data_dir(), [&](const std::filesystem::path& dir) {
    return get_google_calendar_mirror_enabled_at(dir, connected_of(app));
  });
}

}  // namespace commands::app_settings
