/*
 * Fills a command table with the names the interface can call, pairing a name with a handler
 * coroutine and one descriptor per handler parameter. The descriptors stand in the order of the
 * handler's parameters: the application handle first, then the named arguments with their C++
 * types. Nothing here calls a handler or keeps state; the table passed in receives everything.
 */
#include "commands/commands.hpp"

#include <optional>
#include <string>
#include <vector>

#include "commands/app_settings.hpp"
#include "commands/calendar_settings.hpp"
#include "commands/download.hpp"
#include "commands/export_logs.hpp"
#include "commands/log_event.hpp"
#include "commands/open_folder.hpp"
#include "commands/pending_oauth.hpp"
#include "commands/pick_files.hpp"
#include "commands/scan.hpp"
#include "lib/command_table.hpp"

namespace commands {

// The quoted names are the contract with callers and are not derived from C++ names:
// `suggested_filename` in a handler is `suggestedFilename` here. Renaming a handler's parameter
// changes nothing for callers, while changing a string does.
void register_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  using Text = std::string;
  table.add_async("scan_directory", scan::scan_directory, param::Handle{}, param::Arg<Text>{"path"});

  namespace settings = app_settings;
  table.add_async("get_staging_root_override", settings::get_staging_root_override, param::Handle{});
  // The path is optional here, unlike that of `scan_directory`, so a call may come without one.
  table.add_async("set_staging_root_override", settings::set_staging_root_override, param::Handle{},
                  param::OptionalArg<Text>{"path"});
  table.add_async("set_google_calendar_selection", settings::set_google_calendar_selection, param::Handle{},
                  param::Arg<Text>{"accountId"}, param::Arg<std::vector<Text>>{"calendarIds"});
  table.add_async("get_google_calendar_selections", settings::get_google_calendar_selections, param::Handle{});
  table.add_async("set_google_calendar_mirror_target", settings::set_google_calendar_mirror_target, param::Handle{},
                  param::OptionalArg<settings::GoogleCalendarRef>{"target"});
  table.add_async("get_google_calendar_mirror_target", settings::get_google_calendar_mirror_target, param::Handle{});
  table.add_async("set_google_calendar_mirror_enabled", settings::set_google_calendar_mirror_enabled, param::Handle{},
                  param::Arg<bool>{"enabled"});
  table.add_async("get_google_calendar_mirror_enabled", settings::get_google_calendar_mirror_enabled, param::Handle{});

  table.add_async("pending_oauth_write", pending_oauth::pending_oauth_write, param::Handle{},
                  param::Arg<pending_oauth::PendingOAuthEntry>{"entry"});
  table.add_async("pending_oauth_take", pending_oauth::pending_oauth_take, param::Handle{}, param::Arg<Text>{"state"});
  table.add_async("pending_oauth_count", pending_oauth::pending_oauth_count, param::Handle{});

  table.add_async("export_logs", export_logs::export_logs, param::Handle{});
  table.add_async("log_event", log_event::log_event, param::Handle{}, param::Arg<log_event::LogEventArgs>{"args"});
  table.add_async("open_folder", open_folder::open_folder, param::Handle{}, param::Arg<Text>{"path"});

  table.add_async("pick_files", pick_files::pick_files, param::Handle{}, param::Arg<Text>{"title"},
                  param::Arg<std::vector<Text>>{"extensions"});
  table.add_async("pick_folder", pick_files::pick_folder, param::Handle{}, param::OptionalArg<Text>{"title"});
  // `kind` is typed as the enum, not as text; `configured_roots::kind_from_json` shows the
  // accepted forms, such as "editorInbox".
  table.add_async("pick_configured_root", pick_files::pick_configured_root, param::Handle{},
                  param::Arg<configured_roots::ConfiguredRootKind>{"kind"}, param::OptionalArg<Text>{"title"});

  // All three arguments are text, so the compiler cannot notice two swapped descriptors; keep
  // contents, file name, extension, the order `save_text_to_disk` declares.
  table.add_async("save_text_to_disk", download::save_text_to_disk, param::Handle{}, param::Arg<Text>{"contents"},
                  param::Arg<Text>{"suggestedFilename"}, param::Arg<Text>{"extension"});
  // No extension is passed, because `save_url_to_disk` fixes the dialog's filter to PDF itself.
  table.add_async("save_url_to_disk", download::save_url_to_disk, param::Handle{}, param::Arg<Text>{"url"},
                  param::Arg<Text>{"suggestedFilename"});
}

}  // namespace commands
