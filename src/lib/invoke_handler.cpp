/*
 * Takes a command call from the permission check to its answer. `dispatch_call` runs the check
 * before the lookup, so a refused call gets the same text whether or not the command exists.
 * `invoke_handler` then runs the table entry on the calling thread or spawns it as a task. Both
 * routes end in `answer`, or in `answer_failure` when something throws; a refusal while preparing
 * the arguments is rejected directly.
 */
#include "lib/invoke_handler.hpp"

#include <nlohmann/json.hpp>
#include <string>

#include "errors/command_error.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/executor.hpp"

namespace lib {
namespace {

void answer(const CommandCall& call, const CommandResult& result) {
  if (!result) {
    call.resolver.reject(result.error().json_text());
    return;
  }
  std::string text;
  try {
    // dump() throws on a string that is not valid UTF-8; nothing has been resolved by then, so the
    // call can still be rejected.
    text = result.value().dump();
  } catch (const Json::exception& e) {
    call.resolver.reject_text("could not write the result of command `" + call.name + "`: " + e.what());
    return;
  }
  call.resolver.resolve(std::move(text));
}

// A body that throws has a bug; the call is still answered so the interface
// does not wait forever, and the text passes the same redaction as errors.
void answer_failure(const CommandCall& call) {
  call.resolver.reject_text(errors::redact_with_current_home(
      "command `" + call.name + "` failed: " + runtime::describe_current_exception()));
}

// The handle and the call are taken by value because this coroutine can outlive the caller's
// references. `entry` is a bare pointer, so the table must outlive the task.
runtime::Task<void> run_async(AppHandle app, const CommandTable::Entry* entry, CommandCall call) {
  try {
    const Invocation invocation{app, call.name, *call.args};
    auto prepared = entry->prepare(invocation);
    if (!prepared) {
      call.resolver.reject_text(prepared.error().text);
      co_return;
    }
    // Kept in this frame: the body's frame may refer to its bound values.
    auto body = std::move(prepared).value();
    const CommandResult result = co_await body();
    answer(call, result);
  } catch (...) {
    answer_failure(call);
  }
}

}  // namespace

bool invoke_handler(const AppHandle& app, const CommandCall& call, const CommandTable& table) {
  const auto* entry = table.find(call.name);
  if (entry == nullptr) return false;
  if (!entry->immediate) {
    runtime::spawn(run_async(app, entry, call));
    return true;
  }
  try {
    // `run_now` must fill this whenever it returns no refusal, since it is dereferenced below.
    std::optional<CommandResult> result;
    if (const auto refused = entry->run_now(Invocation{app, call.name, *call.args}, result))
      call.resolver.reject_text(refused->text);
    else
      answer(call, *result);
  } catch (...) {
    answer_failure(call);
  }
  return true;
}

void dispatch_call(const AppHandle& app, const CommandCall& call, const CommandTable& table) {
  const auto& allowed = app.config().permission_check;
  if (allowed && !allowed(call)) {
    call.resolver.reject_text("Command " + call.name + " not allowed by ACL");
    return;
  }
  if (!invoke_handler(app, call, table)) call.resolver.reject_text("Command " + call.name + " not found");
}

}  // namespace lib
