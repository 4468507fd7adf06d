#pragma once
// The commands of the files, roots and settings area.
namespace lib {
class CommandTable;
}

namespace commands {

/// Adds `scan_directory` and the settings and desktop commands: the
/// staging-root override, the Google Calendar settings, pending sign-ins, log
/// export and log lines, folder opening, pick dialogs and saves.
void register_commands(lib::CommandTable& table);

}  // namespace commands
