#include "integrations/google_calendar/commands.hpp"

#include <optional>
#include <string>

#include "integrations/google_calendar/account_commands.hpp"

namespace integrations::google_calendar {

void register_commands(lib::CommandTable& table) {
  namespace param = lib::param;
  using Text = std::string;
  table.add_async("google_calendar_connect", google_calendar_connect, param::Handle{}, param::Arg<Text>{"clientId"},
                  param::Arg<Text>{"clientSecret"}, param::Arg<GoogleCalendarAccess>{"access"},
                  param::OptionalArg<Text>{"loginHint"});
  table.add_async("google_calendar_disconnect", google_calendar_disconnect, param::Handle{},
                  param::Arg<Text>{"accountId"});
  table.add_async("google_calendar_accounts", google_calendar_accounts, param::Handle{});
}

}  // namespace integrations::google_calendar
