#pragma once
// The one routine that receives every command call: it picks the command by
// name and answers it at once or hands it to the executor.
#include "lib/app_handle.hpp"
#include "lib/command_call.hpp"
#include "lib/command_table.hpp"

namespace lib {

/// Looks `call.name` up in `table` (byte for byte). An immediate command is
/// answered before this returns; any other becomes a task on the executor
/// that owns a copy of the call, and this returns at once. False only for a
/// name not in the table, in which case the call is left unanswered.
bool invoke_handler(const AppHandle& app, const CommandCall& call, const CommandTable& table);

/// The shell's side of a call: the permission check (a refusal rejects with
/// "Command {} not allowed by ACL"), then `invoke_handler`, and "Command {}
/// not found" for a name not in the table.
void dispatch_call(const AppHandle& app, const CommandCall& call, const CommandTable& table);

}  // namespace lib
