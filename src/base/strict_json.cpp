/*
 * Parses text into a JSON value while refusing duplicate keys, excessive nesting and anything
 * around the single value. The parser sends events to `StrictBuilder`, which places each value at
 * the root, at the end of the open array or in the slot its last key reserved. A refusal returns
 * false, which stops the parser, and the stored reason becomes the error that `take` returns.
 */
#include "base/strict_json.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace base {
namespace {

// Builds the value from parser events. Containers are kept by address: an
// object's members never move, and an array only grows after its last
// element's own children are complete.
template <class Json>
class StrictBuilder final : public nlohmann::json_sax<Json> {
 public:
  using typename nlohmann::json_sax<Json>::number_integer_t;
  using typename nlohmann::json_sax<Json>::number_unsigned_t;
  using typename nlohmann::json_sax<Json>::number_float_t;
  using typename nlohmann::json_sax<Json>::string_t;
  using typename nlohmann::json_sax<Json>::binary_t;

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t&) override { return refuse("binary values are not JSON"); }

  bool start_object(std::size_t) override { return open(Json::object()); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Json::array()); }
  bool end_array() override { return close(); }

  bool key(string_t& name) override {
    // A key event arrives only inside an object, so the stack is not empty and its top is that
    // object.
    Json& object = *stack_.back();
    if (object.contains(name)) return refuse("duplicate key " + Json(name).dump());
    // Creates the member as null and remembers its slot; the member's value arrives before this
    // object's next key, so the pointer is used while still valid.
    pending_ = &object[name];
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    return refuse(e.what());
  }

  // Consumes the builder, and an error takes precedence over a partly built root.
  Result<Json, std::string> take() && {
    if (error_) return fail(std::move(*error_));
    return std::move(root_);
  }

 private:
  // Returns the address of the stored value, which `open` needs to fill a container in place. For
  // {"a":[1]} the object becomes the root, the array goes into the slot of "a", and 1 is appended
  // to that array.
  Json* place(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    *pending_ = std::move(value);
    return pending_;
  }
  bool put(Json value) {
    place(std::move(value));
    return true;
  }
  bool open(Json container) {
    // The stack holds the containers still open, so exactly the maximum may be nested and one more
    // is refused; siblings do not add up.
    if (stack_.size() >= k_max_strict_json_depth) return refuse("nested too deeply");
    stack_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
  bool refuse(std::string why) {
    // The first reason wins, so a later report cannot hide the original cause.
    if (!error_) error_ = std::move(why);
    return false;
  }

  Json root_;
  std::vector<Json*> stack_;
  Json* pending_ = nullptr;
  std::optional<std::string> error_;
};

template <class Json>
Result<Json, std::string> parse_strictly(std::string_view text) {
  // Checked here because the library's parser would silently skip the mark.
  if (text.starts_with("\xEF\xBB\xBF")) return fail(std::string("byte-order mark before the value"));
  StrictBuilder<Json> builder;
  // The final `true` makes the parser demand the end of input after the value, so "1 2" fails.
  const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true);
  auto value = std::move(builder).take();
  // Covers a parse that stopped without leaving a reason, so an incomplete root is not returned as
  // success.
  if (!ok && value) return fail(std::string("not one JSON value"));
  return value;
}

}  // namespace

Result<nlohmann::json, std::string> parse_strict_json(std::string_view text) {
  return parse_strictly<nlohmann::json>(text);
}

Result<nlohmann::ordered_json, std::string> parse_strict_ordered_json(std::string_view text) {
  return parse_strictly<nlohmann::ordered_json>(text);
}

}  // namespace base
