/*
 * Turns a JSON argument from the interface into one line of the application log. ArgReader accepts
 * an object or an array, reduces both to the same four pointers and validates them once, producing
 * LogEventArgs with the metadata already serialised. The command then hands these to
 * emit_log_event through run_blocking, which maps the level, asks the logging facility whether it
 * is wanted and writes the record.
 */
#include "commands/log_event.hpp"

#include <nlohmann/json.hpp>

#include "base/control_escape.hpp"
#include "command_kit/run_blocking.hpp"
#include "logging/log.hpp"

namespace commands::log_event {
namespace {

logging::Level level_of(LogEventLevel level) {
  switch (level) {
    case LogEventLevel::Debug: return logging::Level::Debug;
    case LogEventLevel::Info: return logging::Level::Info;
    case LogEventLevel::Warn: return logging::Level::Warn;
    case LogEventLevel::Error: return logging::Level::Error;
  }
  // Reached only by a value outside the four enumerators, which is logged as Info.
  return logging::Level::Info;
}

}  // namespace

void emit_log_event(const LogEventArgs& args) {
  const auto level = level_of(args.level);
  // Checked first so that a dropped level costs no escaping or string building.
  if (!logging::enabled(level)) return;
  // Tag and message are free text, so their control characters are escaped to keep the record on
  // one line. The metadata is added as it stands, because JSON serialisation has already escaped
  // line breaks inside its strings.
  logging::write(level, base::escape_controls(args.tag), base::escape_controls(args.message) + " " + args.meta_json);
}

runtime::Task<lib::CommandResult> log_event(lib::AppHandle app, LogEventArgs args) {
  co_return co_await command_kit::run_blocking(app, command_kit::no_folder(), [&] { emit_log_event(args); });
}

}  // namespace commands::log_event

namespace lib {
namespace {

base::Result<commands::log_event::LogEventLevel, std::string> read_level(const Json& value) {
  using enum commands::log_event::LogEventLevel;
  if (!value.is_string()) return base::fail("`level` must be a string");
  // get_ref throws on a type mismatch, so the string check above has to come first.
  const auto& text = value.get_ref<const std::string&>();
  if (text == "debug") return Debug;
  if (text == "info") return Info;
  if (text == "warn") return Warn;
  if (text == "error") return Error;
  return base::fail("unknown variant `" + text + "`, expected one of `debug`, `info`, `warn`, `error`");
}

}  // namespace

base::Result<commands::log_event::LogEventArgs, std::string> ArgReader<commands::log_event::LogEventArgs>::read(
    const Json& value) {
  // These point into `value` and copy nothing. A null pointer means absent, which differs from a
  // member that is present and holds JSON null.
  const Json* level = nullptr;
  const Json* tag = nullptr;
  const Json* message = nullptr;
  const Json* meta = nullptr;
  if (value.is_array()) {
    if (value.size() < 3 || value.size() > 4)
      return base::fail("invalid length " + std::to_string(value.size()) + ", expected 3 or 4 elements");
    level = &value[0];
    tag = &value[1];
    message = &value[2];
    if (value.size() == 4) meta = &value[3];
  } else if (value.is_object()) {
    const auto find = [&](const char* key) -> const Json* {
      const auto found = value.find(key);
      return found == value.end() ? nullptr : &*found;
    };
    level = find("level");
    tag = find("tag");
    message = find("message");
    meta = find("meta");
    // Fields are tested in this order, so an empty object reports `level`. A field sent as null
    // passes here and fails the string checks below.
    for (const auto& [key, field] : {std::pair{"level", level}, std::pair{"tag", tag}, std::pair{"message", message}})
      if (field == nullptr) return base::fail(std::string("missing field `") + key + "`");
  } else {
    return base::fail("type must be object or array, but is " + std::string(value.type_name()));
  }
  auto read = read_level(*level);
  if (!read) return base::fail(std::move(read).error());
  if (!tag->is_string()) return base::fail("`tag` must be a string");
  if (!message->is_string()) return base::fail("`message` must be a string");
  // Without metadata, meta_json keeps its default "null", the same text an explicit null gives.
  // Otherwise {"b":1,"a":2} is stored as {"a":2,"b":1}.
  commands::log_event::LogEventArgs args;
  args.level = read.value();
  args.tag = tag->get<std::string>();
  args.message = message->get<std::string>();
  // Object members come out sorted by key, at every depth.
  if (meta != nullptr)
    args.meta_json = nlohmann::json::parse(meta->dump()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return args;
}

}  // namespace lib
