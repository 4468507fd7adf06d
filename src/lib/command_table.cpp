/*
 * Holds the commands by name and supplies the non-template parts of reading their arguments. The
 * header's templates find each argument's JSON value here, pass it to the reader for its type and
 * turn a failure into a rejection text. Readers return errors as values, including those the JSON
 * library throws. Entries are added but never removed.
 */
#include "lib/command_table.hpp"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

namespace lib {

CommandOutput::CommandOutput(Json value) : value_(std::make_unique<Json>(std::move(value))) {}
// The move operations and destructor are defined here because the header only forward-declares the
// JSON type, and deleting the held value needs the full type.
CommandOutput::CommandOutput(CommandOutput&&) noexcept = default;
CommandOutput& CommandOutput::operator=(CommandOutput&&) noexcept = default;
CommandOutput::~CommandOutput() = default;

CommandOutput CommandOutput::from_json_text(std::string text) {
  CommandOutput out;
  out.text_ = std::move(text);
  return out;
}

// A null pointer marks output built from text, which is returned as it was given, without being
// parsed or checked.
std::string CommandOutput::dump() const { return value_ ? value_->dump() : text_; }

namespace {

// The reader's own message for a value of the wrong type.
std::string wrong_type(std::string_view expected, const Json& value) {
  return "type must be " + std::string(expected) + ", but is " + value.type_name();
}

// For conversions where the library's own type check is strict enough; its exception becomes the
// error text.
template <class T>
base::Result<T, std::string> read_with_json_reader(const Json& value) {
  try {
    return value.get<T>();
  } catch (const Json::exception& e) {
    return base::fail(std::string(e.what()));
  }
}

// JSON numbers reach us as unsigned, signed (negative only) or floating; an
// unsigned argument accepts a whole number in range and nothing else, where a
// plain conversion would wrap or truncate.
base::Result<std::uint64_t, std::string> read_unsigned(const Json& value, std::uint64_t max, std::string_view what) {
  if (value.is_number_unsigned()) {
    // A value above the maximum falls through to the last line: 4294967296 read for 32 bits gives
    // "number 4294967296 is not an unsigned 32-bit integer". So do -1 and floating values, 3.0
    // included.
    const auto n = value.get<std::uint64_t>();
    if (n <= max) return n;
  } else if (value.is_number_integer() && value.get<std::int64_t>() == 0) {
    return std::uint64_t{0};  // "-0"
  } else if (!value.is_number()) {
    return base::fail(wrong_type("number", value));
  }
  return base::fail("number " + value.dump() + " is not " + std::string(what));
}

}  // namespace

base::Result<std::string, std::string> ArgReader<std::string>::read(const Json& value) {
  return read_with_json_reader<std::string>(value);
}

base::Result<bool, std::string> ArgReader<bool>::read(const Json& value) {
  return read_with_json_reader<bool>(value);
}

base::Result<std::uint32_t, std::string> ArgReader<std::uint32_t>::read(const Json& value) {
  // The maximum passed here ensures that the narrowing cast below loses nothing.
  auto n = read_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "an unsigned 32-bit integer");
  if (!n) return base::fail(std::move(n).error());
  return static_cast<std::uint32_t>(n.value());
}

base::Result<std::uint64_t, std::string> ArgReader<std::uint64_t>::read(const Json& value) {
  return read_unsigned(value, std::numeric_limits<std::uint64_t>::max(), "an unsigned 64-bit integer");
}

base::Result<std::vector<std::string>, std::string> ArgReader<std::vector<std::string>>::read(const Json& value) {
  if (!value.is_array()) return base::fail(wrong_type("array", value));
  // Only the outer kind is checked above; an element that is not a string fails in the library's
  // conversion and refuses the whole list.
  return read_with_json_reader<std::vector<std::string>>(value);
}

base::Result<std::map<std::string, std::string>, std::string> ArgReader<std::map<std::string, std::string>>::read(
    const Json& value) {
  // The JSON reader would also build a map from an array of pairs.
  if (!value.is_object()) return base::fail(wrong_type("object", value));
  return read_with_json_reader<std::map<std::string, std::string>>(value);
}

base::Result<OrderedTextMap, std::string> ArgReader<OrderedTextMap>::read(const Json& value) {
  if (!value.is_object()) return base::fail(wrong_type("object", value));
  OrderedTextMap map;
  map.reserve(value.size());
  // Pairs are appended in the order the object holds them, where a std::map would sort them by
  // key. One value that is not a string refuses the whole map, and an empty object gives an empty
  // one.
  for (const auto& [key, item] : value.items()) {
    if (!item.is_string()) return base::fail(wrong_type("string", item));
    map.emplace_back(key, item.get<std::string>());
  }
  return map;
}

namespace detail {

// The pointer refers into `args` and is valid only while that value lives unchanged. A key that is
// present with a JSON null gives a non-null pointer, so a required argument passes the null to its
// reader while an optional one treats it as absent.
const Json* find_arg(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto it = args.find(key);
  return it == args.end() ? nullptr : &*it;
}

bool is_null(const Json& value) { return value.is_null(); }

Rejection invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
  return Rejection{"invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                   "`: " + std::string(reason)};
}

// The reason is wrapped in the general text, so command `open` without `id` gives: invalid args
// `id` for command `open`: command open missing required key id.
Rejection missing_key(std::string_view key, std::string_view command) {
  return invalid_args(key, command,
                      "command " + std::string(command) + " missing required key " + std::string(key));
}

Rejection state_not_managed(std::string_view name, std::string_view command) {
  return Rejection{"state not managed for parameter `" + std::string(name) + "` of command `" +
                   std::string(command) + "`"};
}

}  // namespace detail

const CommandTable::Entry* CommandTable::find(std::string_view name) const {
  // The map's transparent comparison accepts the view directly, so no temporary string is built
  // for a lookup.
  const auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : &it->second;
}

std::vector<const CommandTable::Entry*> CommandTable::entries() const {
  std::vector<const Entry*> out;
  out.reserve(entries_.size());
  // The pointers stay valid when more commands are added, because a std::map does not move its
  // elements; they end with the table.
  for (const auto& [name, entry] : entries_) out.push_back(&entry);
  return out;
}

void CommandTable::add(Entry entry) {
  // The name is copied before the entry is moved: it serves as the key, and the message below
  // needs it after the entry may have been emptied.
  const std::string name = entry.name;
  if (!entries_.emplace(name, std::move(entry)).second) {
    std::fprintf(stderr, "command table: two commands named %s\n", name.c_str());
    std::abort();
  }
}

}  // namespace lib
