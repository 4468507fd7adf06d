/*
 * Binds the command names the interface calls to the functions that carry them out, together with
 * the name and type of each argument. It keeps no state and runs no command itself.
 */
#include "integrations/google_calendar/commands.hpp"

#include <optional>
#include <string>
#include <vector>

#include "integrations/google_calendar/account_commands.hpp"
#include "integrations/google_calendar/calendar_listing.hpp"
#include "integrations/google_calendar/event_listing.hpp"
#include "integrations/google_calendar/product_calendar.hpp"
#include "integrations/google_calendar/shoot_day_mirror.hpp"

namespace integrations::google_calendar {

// The descriptors after each function line up by position with its parameters, the first being the
// app handle. Many neighbours are plain text, so swapping two of them, such as "clientId" and
// "clientSecret", would leave the types unchanged and hand over the wrong values. Change a
// signature and its entry together.
void register_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  using Text = std::string;
  // The login hint is the one argument in this table registered as optional.
  table.add_async("google_calendar_connect", google_calendar_connect, param::Handle{}, param::Arg<Text>{"clientId"},
                  param::Arg<Text>{"clientSecret"}, param::Arg<GoogleCalendarAccess>{"access"},
                  param::OptionalArg<Text>{"loginHint"});
  table.add_async("google_calendar_disconnect", google_calendar_disconnect, param::Handle{},
                  param::Arg<Text>{"accountId"});
  table.add_async("google_calendar_accounts", google_calendar_accounts, param::Handle{});
  // Takes a list of calendar ids in one call, followed by the lower and then the upper bound of
  // the time window.
  table.add_async("google_calendar_list_events", google_calendar_list_events, param::Handle{},
                  param::Arg<Text>{"accountId"}, param::Arg<Text>{"clientId"}, param::Arg<Text>{"clientSecret"},
                  param::Arg<std::vector<Text>>{"calendarIds"}, param::Arg<Text>{"timeMin"},
                  param::Arg<Text>{"timeMax"});
  table.add_async("google_calendar_list_calendars", google_calendar_list_calendars, param::Handle{},
                  param::Arg<Text>{"accountId"}, param::Arg<Text>{"clientId"}, param::Arg<Text>{"clientSecret"});
  // Has the same arguments as the command above; the choice of writable calendars lies in the
  // function bound, not in a flag sent by the interface.
  table.add_async("google_calendar_list_writable_calendars", google_calendar_list_writable_calendars,
                  param::Handle{}, param::Arg<Text>{"accountId"}, param::Arg<Text>{"clientId"},
                  param::Arg<Text>{"clientSecret"});
  table.add_async("google_calendar_upsert_shoot_day_event", google_calendar_upsert_shoot_day_event, param::Handle{},
                  param::Arg<Text>{"accountId"}, param::Arg<Text>{"clientId"}, param::Arg<Text>{"clientSecret"},
                  param::Arg<Text>{"calendarId"}, param::Arg<GoogleCalendarShootDayEvent>{"event"});
  table.add_async("google_calendar_delete_shoot_day_event", google_calendar_delete_shoot_day_event, param::Handle{},
                  param::Arg<Text>{"accountId"}, param::Arg<Text>{"clientId"}, param::Arg<Text>{"clientSecret"},
                  param::Arg<Text>{"calendarId"}, param::Arg<Text>{"shootDayId"});
  table.add_async("google_calendar_create_lumenfold_calendar", google_calendar_create_lumenfold_calendar,
                  param::Handle{}, param::Arg<Text>{"accountId"}, param::Arg<Text>{"clientId"},
                  param::Arg<Text>{"clientSecret"});
}

}  // namespace integrations::google_calendar
