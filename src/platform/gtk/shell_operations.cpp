/*
 * Builds the table of operations the page can call on the shell itself, and runs one call against
 * it. shell_operations() fills the table with handlers that ask a ShellOperationHost for the work;
 * run_shell_operation() finds the handler by name, runs it at once and settles the call's
 * resolver. The exit status argument has a reader of its own, which refuses values outside 0 to
 * 255.
 */
#include "platform/gtk/shell_operations.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "errors/command_error.hpp"
#include "platform/gtk/permissions.hpp"
#include "runtime/blocking_pool.hpp"

namespace lib {

base::Result<platform::gtk::ExitStatus, std::string> ArgReader<platform::gtk::ExitStatus>::read(const Json& value) {
  constexpr std::uint64_t k_max_status = 255;  // what a parent process can see of a status
  // Compared at 64 bits before narrowing, so 4294967296 is refused and does not wrap to 0. 256, -1
  // and 2.5 all reach the last line; the text "3" fails as the wrong type.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= k_max_status)
    return platform::gtk::ExitStatus{static_cast<int>(value.get<std::uint64_t>())};
  if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() == 0)
    return platform::gtk::ExitStatus{0};  // "-0"
  if (!value.is_number()) return base::fail("type must be number, but is " + std::string(value.type_name()));
  return base::fail("number " + value.dump() + " is not an exit status from 0 to 255");
}

}  // namespace lib

namespace platform::gtk {
namespace {

using lib::CommandResult;
using lib::Json;
namespace param = lib::param;

// Used for messages only; lookups keep the full name.
std::string_view operation_of(std::string_view call_name) {
  return call_name.starts_with(k_shell_operation_prefix) ? call_name.substr(k_shell_operation_prefix.size())
                                                         : call_name;
}

}  // namespace

// The handlers capture `host` by reference, so it must outlive the table.
lib::CommandTable shell_operations(ShellOperationHost& host) {
  lib::CommandTable table;
  // Adds the prefix that the lookup in run_shell_operation expects, and registers the handler as
  // immediate, since an entry that is not immediate is refused there.
  auto add = [&](std::string operation, auto handler, auto... params) {
    table.add_immediate(std::string(k_shell_operation_prefix) + operation, std::move(handler), std::move(params)...);
  };
  // The page's glue keeps its listeners itself; the shell only acknowledges.
  add("event|listen", []() -> CommandResult { return Json(nullptr); });
  add("event|unlisten", []() -> CommandResult { return Json(nullptr); });
  add("deep-link|get_current", [&host]() -> CommandResult {
    const auto& links = host.start_links();
    // No links gives null, not an empty array.
    return links.empty() ? Json(nullptr) : Json(links);
  });
  add("app|name", [&host]() -> CommandResult { return Json(host.identity().product_name); });
  add("app|version", [&host]() -> CommandResult { return Json(host.identity().version); });
  add("app|identifier", [&host]() -> CommandResult { return Json(host.identity().identifier); });
  add("window|is_focused", [&host]() -> CommandResult { return Json(host.window_is_focused()); });
  add("window|inner_size", [&host]() -> CommandResult {
    const auto size = host.window_inner_size();
    return Json{{"width", size.width}, {"height", size.height}};
  });
  add(
      "opener|open_url",
      [&host](const std::string& url) -> CommandResult {
        auto opened = host.open_url(url);
        if (!opened)
          return base::fail(errors::CommandError(errors::CommandErrorCode::Internal,
                                                 "cannot open the URL: " + opened.error()));
        return Json(nullptr);
      },
      param::Arg<std::string>{"url"});
  add(
      "process|exit",
      [&host](std::optional<ExitStatus> code) -> CommandResult {
        // A missing code counts as 0.
        host.exit(code ? code->value : 0);
        return Json(nullptr);
      },
      param::OptionalArg<ExitStatus>{"code"});
  add("process|restart", [&host]() -> CommandResult {
    auto restarted = host.restart();
    if (!restarted)
      return base::fail(errors::CommandError(errors::CommandErrorCode::Internal,
                                             "failed to restart the app: " + restarted.error()));
    return Json(nullptr);
  });
  return table;
}

// Settles the call on each path: unknown operation, refused arguments, a handler's failure, a
// thrown exception and success. The handler runs on the caller's thread, so its result is ready
// when run_now returns.
void run_shell_operation(const lib::AppHandle& app, const lib::CommandTable& operations,
                         const lib::CommandCall& call) {
  const auto operation = std::string(operation_of(call.name));
  try {
    const auto* entry = operations.find(call.name);
    if (entry == nullptr || !entry->immediate) {
      call.resolver.reject_text("shell operation " + operation + " is not available on this platform");
      return;
    }
    std::optional<CommandResult> result;
    if (const auto refused = entry->run_now(lib::Invocation{app, call.name, *call.args}, result)) {
      call.resolver.reject_text(refused->text);
      return;
    }
    // The shell answers its own failures as texts, as it does its refusals.
    if (!*result) {
      call.resolver.reject_text(result->error().message);
      return;
    }
    call.resolver.resolve(result->value().dump());
  } catch (...) {
    // dump() can throw as well, for text that is not valid UTF-8. Exceptions are turned into a
    // rejection here because the call comes from a GTK signal handler, and they must not unwind
    // through C code.
    call.resolver.reject_text("shell operation " + operation + " failed: " + runtime::describe_current_exception());
  }
}

}  // namespace platform::gtk
