#pragma once
// The table of named commands: each name is bound to one body and to the
// parameters read for it. A subsystem adds its commands with `add_async` (or,
// for a command that must be answered on the calling thread without blocking
// it, `add_immediate`), declaring the parameters in the body's order:
//
//   table.add_async(
//       "finalize_engagement",
//       [](AppHandle app, std::string engagement_id,
//          std::optional<std::string> profile_name) -> runtime::Task<CommandResult> { ... },
//       param::Handle{}, param::Arg<std::string>{"engagementId"},
//       param::OptionalArg<std::string>{"profileName"});
//
// Parameters are read in the declared order before the body runs; the first
// that fails rejects the call and the body never runs.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "lib/app_handle.hpp"
#include "runtime/task.hpp"

namespace lib {

using Json = nlohmann::ordered_json;

/// A body's result: a JSON value, or JSON text the body wrote itself (long
/// lists of records whose writer keeps its own key order and should not be
/// built twice). Either reaches the interface as JSON text.
class CommandOutput {
 public:
  CommandOutput(Json value);  // NOLINT: implicit, so bodies return JSON values directly
  /// `text` must be one complete JSON value.
  static CommandOutput from_json_text(std::string text);
  CommandOutput(CommandOutput&&) noexcept;
  CommandOutput& operator=(CommandOutput&&) noexcept;
  ~CommandOutput();

  /// The text sent to the interface; a JSON value that cannot be written
  /// (invalid UTF-8) throws the JSON library's error.
  std::string dump() const;
  /// The JSON value of a body that returned one, else null.
  const Json* value() const { return value_.get(); }

 private:
  CommandOutput() = default;
  std::unique_ptr<Json> value_;
  std::string text_;
};

/// A body's outcome: its result (JSON null for a body without one), or the
/// error the interface receives.
using CommandResult = base::Result<CommandOutput, errors::CommandError>;

/// A refusal by the shell itself; the interface receives the text as a JSON
/// string.
struct Rejection {
  std::string text;
};

/// What one call's parameters are read from.
struct Invocation {
  const AppHandle& app;
  std::string_view command;
  const Json& args;
};

/// A map from text to text whose keys keep the order in which they were sent.
using OrderedTextMap = std::vector<std::pair<std::string, std::string>>;

/// Reads an argument of type T from its JSON value; the error is the reader's
/// message. Defined for the argument types shared across the table; a
/// subsystem specialises it for its own records and enumerations, in its own
/// header, so that the table can read them.
template <class T>
struct ArgReader;

template <>
struct ArgReader<std::string> {
  static base::Result<std::string, std::string> read(const Json& value);
};
template <>
struct ArgReader<bool> {
  static base::Result<bool, std::string> read(const Json& value);
};
template <>
struct ArgReader<std::uint32_t> {
  static base::Result<std::uint32_t, std::string> read(const Json& value);
};
template <>
struct ArgReader<std::uint64_t> {
  static base::Result<std::uint64_t, std::string> read(const Json& value);
};
template <>
struct ArgReader<std::vector<std::string>> {
  static base::Result<std::vector<std::string>, std::string> read(const Json& value);
};
template <>
struct ArgReader<std::map<std::string, std::string>> {
  static base::Result<std::map<std::string, std::string>, std::string> read(const Json& value);
};
template <>
struct ArgReader<OrderedTextMap> {
  static base::Result<OrderedTextMap, std::string> read(const Json& value);
};

/// Parameter declarations. Keys and names are string literals: the table keeps
/// them as views for the life of the process.
namespace param {
/// A required argument read by its camelCase key.
template <class T>
struct Arg {
  std::string_view key;
};
/// An optional argument: an absent key and a JSON null both give nothing.
template <class T>
struct OptionalArg {
  std::string_view key;
};
/// A managed state value, looked up by its type; `name` is the parameter's
/// name in rejections. The body receives S&.
template <class S>
struct State {
  std::string_view name;
};
/// The application handle (a copy).
struct Handle {};
}  // namespace param

namespace detail {

/// The argument's value, or null when `args` is not an object or lacks `key`.
const Json* find_arg(const Json& args, std::string_view key);
bool is_null(const Json& value);
Rejection invalid_args(std::string_view key, std::string_view command, std::string_view reason);
Rejection missing_key(std::string_view key, std::string_view command);
Rejection state_not_managed(std::string_view name, std::string_view command);

template <class T>
base::Result<T, Rejection> read_param(const Invocation& call, const param::Arg<T>& p) {
  const Json* value = find_arg(call.args, p.key);
  if (value == nullptr) return base::fail(missing_key(p.key, call.command));
  auto read = ArgReader<T>::read(*value);
  if (!read) return base::fail(invalid_args(p.key, call.command, read.error()));
  return std::move(read).value();
}

template <class T>
base::Result<std::optional<T>, Rejection> read_param(const Invocation& call, const param::OptionalArg<T>& p) {
  const Json* value = find_arg(call.args, p.key);
  if (value == nullptr || is_null(*value)) return std::optional<T>();
  auto read = ArgReader<T>::read(*value);
  if (!read) return base::fail(invalid_args(p.key, call.command, read.error()));
  return std::optional<T>(std::move(read).value());
}

template <class S>
base::Result<std::reference_wrapper<S>, Rejection> read_param(const Invocation& call, const param::State<S>& p) {
  auto state = call.app.try_state<S>();
  if (!state) return base::fail(state_not_managed(p.name, call.command));
  // Managed state is never removed and the running call holds a handle, so
  // the reference outlives the body.
  return std::ref(*state);
}

inline base::Result<AppHandle, Rejection> read_param(const Invocation& call, const param::Handle&) {
  return call.app;
}

// The JSON key a parameter is read from; state and handle parameters have
// none.
template <class P>
void collect_arg_key(std::vector<std::string_view>&, const P&) {}
template <class T>
void collect_arg_key(std::vector<std::string_view>& keys, const param::Arg<T>& p) {
  keys.push_back(p.key);
}
template <class T>
void collect_arg_key(std::vector<std::string_view>& keys, const param::OptionalArg<T>& p) {
  keys.push_back(p.key);
}

template <class... P>
std::vector<std::string_view> arg_keys(const P&... params) {
  std::vector<std::string_view> keys;
  (collect_arg_key(keys, params), ...);
  return keys;
}

template <class P>
using ParamValue =
    typename decltype(read_param(std::declval<const Invocation&>(), std::declval<const P&>()))::value_type;

template <class... P, std::size_t... I>
base::Result<std::tuple<ParamValue<P>...>, Rejection> read_params(const Invocation& call,
                                                                  const std::tuple<P...>& params,
                                                                  std::index_sequence<I...>) {
  std::tuple<std::optional<ParamValue<P>>...> slots;
  std::optional<Rejection> failure;
  auto step = [&](auto& slot, const auto& param) {
    if (failure) return;
    auto value = read_param(call, param);
    if (value)
      slot.emplace(std::move(value).value());
    else
      failure = std::move(value).error();
  };
  (void)step;  // unused for a command without parameters
  (step(std::get<I>(slots), std::get<I>(params)), ...);
  if (failure) return base::fail(std::move(*failure));
  return std::tuple<ParamValue<P>...>(std::move(*std::get<I>(slots))...);
}

}  // namespace detail

class CommandTable {
 public:
  /// The body of an asynchronous command with its parameters bound.
  using PreparedAsync = std::function<runtime::Task<CommandResult>()>;

  struct Entry {
    std::string name;
    bool immediate = false;
    /// The JSON keys of its arguments (required and optional) in declared
    /// order; views of the literals given to `param::Arg` and
    /// `param::OptionalArg`.
    std::vector<std::string_view> arg_keys;
    /// Asynchronous commands: reads the parameters and gives the body to run.
    std::function<base::Result<PreparedAsync, Rejection>(const Invocation&)> prepare;
    /// Immediate commands: reads the parameters and runs the body at once,
    /// leaving its result in `out`. (An out-parameter keeps the JSON type
    /// incomplete here.)
    std::function<std::optional<Rejection>(const Invocation&, std::optional<CommandResult>& out)> run_now;
  };

  /// A command whose body runs as a task on the executor.
  template <class Body, class... P>
  void add_async(std::string name, Body body, P... params) {
    Entry entry;
    entry.name = std::move(name);
    entry.arg_keys = detail::arg_keys(params...);
    entry.prepare = [body = std::move(body), params = std::make_tuple(std::move(params)...)](
                        const Invocation& call) -> base::Result<PreparedAsync, Rejection> {
      auto values = detail::read_params(call, params, std::index_sequence_for<P...>{});
      if (!values) return base::fail(std::move(values).error());
      return PreparedAsync([body, values = std::move(values).value()]() mutable {
        return std::apply(body, std::move(values));
      });
    };
    add(std::move(entry));
  }

  /// A command answered on the calling thread before the dispatcher returns.
  /// Its body must not block.
  template <class Body, class... P>
  void add_immediate(std::string name, Body body, P... params) {
    Entry entry;
    entry.name = std::move(name);
    entry.arg_keys = detail::arg_keys(params...);
    entry.immediate = true;
    entry.run_now = [body = std::move(body), params = std::make_tuple(std::move(params)...)](
                        const Invocation& call, auto& out) -> std::optional<Rejection> {
      auto values = detail::read_params(call, params, std::index_sequence_for<P...>{});
      if (!values) return std::move(values).error();
      out.emplace(std::apply(body, std::move(values).value()));
      return std::nullopt;
    };
    add(std::move(entry));
  }

  /// The entry named exactly `name` (byte for byte), or null.
  const Entry* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }
  /// Every entry, in name order (byte order).
  std::vector<const Entry*> entries() const;

 private:
  /// Two commands with one name are a build mistake: the process stops.
  void add(Entry entry);

  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace lib
