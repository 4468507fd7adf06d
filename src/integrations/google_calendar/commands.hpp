#pragma once
// The Google Calendar commands of the interface.
#include "lib/command_table.hpp"

namespace integrations::google_calendar {

void register_commands(lib::CommandTable& table);

}  // namespace integrations::google_calendar
