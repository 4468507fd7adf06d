/*
 * Decodes a JSON list of session windows in one run of nlohmann's SAX parser and refuses it at the
 * first flaw. decode_mobile_session_windows feeds the text to a Reader, whose stack of contexts
 * tells which container the parser is in. A key either marks the next value for skipping or names
 * the field that scalar() then fills in `window_`. The closing brace checks the required keys and
 * moves the window into `response_`. A callback that returns false stops the parser, and the first
 * error text is the one handed back.
 */
#include "imaging/bucketing/mobile_session.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <bitset>
#include <cstdint>
#include <utility>

#include "base/time_fmt.hpp"

namespace imaging::bucketing::mobile_session {
namespace {

using Json = nlohmann::json;

// The window's keys, in declaration order.
enum class Field : std::uint8_t {
  StudentId,
  WindowStart,
  WindowEnd,
  WindowStartedAt,
  WindowEndedAt,
  CameraSerial,
  CameraOffsetSeconds,
  CameraOffsetId,
};
// Must keep the order of Field, since positions are cast to enum values and back: "windowEnd" sits
// at index 2, which is Field::WindowEnd. A new key needs an entry in both and a larger array size.
constexpr std::array<std::string_view, 8> k_field_keys = {"studentId",       "windowStart",   "windowEnd",
                                                          "windowStartedAt", "windowEndedAt", "cameraSerial",
                                                          "cameraOffsetSeconds", "cameraOffsetId"};
// The other keys may be absent and leave their optional fields empty. The offset is a plain double
// that starts at 0, so without this check a missing key would look like a real offset of 0.
constexpr std::array<Field, 4> k_required = {Field::StudentId, Field::WindowStart, Field::WindowEnd,
                                             Field::CameraOffsetSeconds};

std::optional<Field> field_for(std::string_view key) {
  for (std::size_t i = 0; i < k_field_keys.size(); ++i)
    if (k_field_keys[i] == key) return static_cast<Field>(i);
  return std::nullopt;
}

// One value as the parser reports it.
enum class Kind : std::uint8_t { Null, Boolean, Number, String, Binary, Object, Array };

std::string_view kind_name(Kind kind) {
  switch (kind) {
    case Kind::Null: return "null";
    case Kind::Boolean: return "boolean";
    case Kind::Number: return "number";
    case Kind::String: return "string";
    case Kind::Binary: return "binary";
    case Kind::Object: return "object";
    case Kind::Array: return "array";
  }
  return "value";
}

// Builds the response while the parser reads, so that unknown values of any
// size and depth are skipped without being stored, and a key is seen each
// time it occurs (a DOM parser keeps only the last of two equal keys).
class Reader final : public nlohmann::json_sax<Json> {
 public:
  bool null() override { return scalar(Kind::Null, nullptr, nullptr); }
  bool boolean(bool) override { return scalar(Kind::Boolean, nullptr, nullptr); }
  bool number_integer(number_integer_t v) override {
    // All numbers reach scalar() as a double, which is exact for whole numbers up to 2^53.
    const double d = static_cast<double>(v);
    return scalar(Kind::Number, &d, nullptr);
  }
  bool number_unsigned(number_unsigned_t v) override {
    const double d = static_cast<double>(v);
    return scalar(Kind::Number, &d, nullptr);
  }
  bool number_float(number_float_t v, const string_t&) override {
    const double d = v;
    return scalar(Kind::Number, &d, nullptr);
  }
  bool string(string_t& v) override { return scalar(Kind::String, nullptr, &v); }
  bool binary(binary_t&) override { return scalar(Kind::Binary, nullptr, nullptr); }

  bool start_object(std::size_t) override {
    // This test comes before any look at the context, because an unknown key may hold an object in
    // places where a known one may not.
    if (skipping()) return true;
    switch (context()) {
      case Context::Root: stack_.push_back(Context::Response); return true;
      case Context::Data:
        // The previous window was moved out, and a moved-from optional string still counts as set.
        // Without this reset a window lacking "cameraSerial" would appear to have one. The seen
        // keys are also counted afresh for each window.
        window_ = {};
        seen_.reset();
        stack_.push_back(Context::Window);
        return true;
      case Context::Response:
      case Context::Window:
      case Context::Done: return wrong_type(Kind::Object);
    }
    return false;
  }

  bool key(string_t& name) override {
    // Keys inside a skipped container are not looked at, so a nested "data" or "studentId" there
    // is neither read nor taken for a duplicate.
    if (skip_depth_ > 0) return true;
    if (context() == Context::Response) {
      if (name != "data") {
        skip_next_ = true;
        return true;
      }
      if (has_data_) return fail("duplicate field `data`");
      has_data_ = true;
      // Stays set until start_array accepts the value, so that wrong_type can name `data` when
      // something else arrives, as in {"data": null}.
      expect_data_ = true;
      return true;
    }
    const auto field = field_for(name);
    if (!field) {
      skip_next_ = true;
      return true;
    }
    const auto bit = static_cast<std::size_t>(*field);
    if (seen_.test(bit)) return fail("duplicate field `" + name + "`");
    seen_.set(bit);
    pending_ = field;
    return true;
  }

  bool end_object() override {
    if (skip_depth_ > 0) return leave_skipped();
    if (context() == Context::Window) {
      // A key counts as present once key() has seen it; a wrong value would already have stopped
      // the parser.
      for (const Field f : k_required)
        if (!seen_.test(static_cast<std::size_t>(f)))
          return fail("missing field `" + std::string(k_field_keys[static_cast<std::size_t>(f)]) + "`");
      response_.data.push_back(std::move(window_));
      stack_.pop_back();
      return true;
    }
    // The response object itself.
    if (!has_data_) return fail("missing field `data`");
    // Root stays at the bottom of the stack, so context() has an element to read at every point.
    stack_.pop_back();
    stack_.push_back(Context::Done);
    return true;
  }

  bool start_array(std::size_t) override {
    if (skipping()) return true;
    if (context() == Context::Response && expect_data_) {
      expect_data_ = false;
      stack_.push_back(Context::Data);
      return true;
    }
    return wrong_type(Kind::Array);
  }

  bool end_array() override {
    if (skip_depth_ > 0) return leave_skipped();
    // No other array can close here: outside skipped values, start_array accepts none but this
    // one.
    stack_.pop_back();  // the "data" array
    return true;
  }

  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
    if (error_.empty()) {
      std::string what = e.what();
      const auto colon = what.find(": ");
      // Drops the library's bracketed exception tag and everything up to the first ": ", leaving
      // the description, to which the byte position is added.
      if (what.rfind("[json.exception", 0) == 0 && colon != std::string::npos) what = what.substr(colon + 2);
      error_ = what + " at byte " + std::to_string(position);
    }
    return false;
  }

  const std::string& error() const { return error_; }
  MobileSessionWindowsResponse take() && { return std::move(response_); }

 private:
  enum class Context : std::uint8_t { Root, Response, Data, Window, Done };

  Context context() const { return stack_.back(); }

  // Inside an unknown value, or at the start of one: the value is passed
  // over. A container counts its depth until it closes.
  bool skipping() {
    // With {"x": {"a": [1]}, "data": []} the key "x" sets `skip_next_`, its object makes the depth
    // 1 and the inner array 2. The two closings bring it back to 0, and "data" is read as usual.
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    if (skip_next_) {
      skip_next_ = false;
      skip_depth_ = 1;
      return true;
    }
    return false;
  }

  bool leave_skipped() {
    --skip_depth_;
    return true;
  }

  bool scalar(Kind kind, const double* number, string_t* text) {
    if (skip_depth_ > 0) return true;
    // A skipped scalar has no closing event, so it uses up the mark at once and leaves the depth
    // at 0.
    if (skip_next_) {
      skip_next_ = false;
      return true;
    }
    // Refuses a bare value as the whole response, as the value of `data` or as an entry of its
    // array; scalars belong only inside a window.
    if (context() != Context::Window || !pending_) return wrong_type(kind);
    const Field field = *pending_;
    // `pending_` stays set until the value is taken, so that a refusal names
    // the key.
    const auto taken = [&] {
      pending_.reset();
      return true;
    };
    const auto optional_text = [&](std::optional<std::string>& out) {
      // Null is accepted and leaves the field empty, the same result as a missing key.
      if (kind == Kind::Null) return taken();
      if (kind != Kind::String) return wrong_type(kind);
      out = std::move(*text);
      return taken();
    };
    const auto required_text = [&](std::string& out) {
      if (kind != Kind::String) return wrong_type(kind);
      out = std::move(*text);
      return taken();
    };
    // The window's bounds are cached as received and parsed by every later
    // bucketing of the engagement, and the cache keeps a row for good: one
    // that does not parse would fail each of those passes, so the answer
    // that carries it is refused here, before anything is stored.
    const auto time_text = [&](std::string& out) {
      if (kind != Kind::String) return wrong_type(kind);
      if (auto parsed = base::time_fmt::parse_rfc3339(*text); !parsed)
        return fail("invalid value for `" + std::string(k_field_keys[static_cast<std::size_t>(field)]) +
                    "`: not an RFC 3339 time: " + parsed.error());
      out = std::move(*text);
      return taken();
    };
    switch (field) {
      case Field::StudentId: return required_text(window_.student_id);
      case Field::WindowStart: return time_text(window_.window_start);
      case Field::WindowEnd: return time_text(window_.window_end);
      // These two are stored as plain text; unlike the window's bounds they are not checked to be
      // times.
      case Field::WindowStartedAt: return optional_text(window_.window_started_at);
      case Field::WindowEndedAt: return optional_text(window_.window_ended_at);
      case Field::CameraSerial: return optional_text(window_.camera_serial);
      case Field::CameraOffsetId: return optional_text(window_.camera_offset_id);
      case Field::CameraOffsetSeconds:
        if (kind != Kind::Number) return wrong_type(kind);
        window_.camera_offset_seconds = *number;
        return taken();
    }
    return wrong_type(kind);
  }

  bool wrong_type(Kind kind) {
    // The order of the tests matters: a pending key gives the most exact place, so it is tried
    // before the window as a whole.
    std::string where = "the response";
    if (context() == Context::Window && pending_)
      where = "`" + std::string(k_field_keys[static_cast<std::size_t>(*pending_)]) + "`";
    else if (context() == Context::Window)
      where = "a window";
    else if (context() == Context::Response && expect_data_)
      where = "`data`";
    else if (context() == Context::Data)
      where = "an entry of `data`";
    return fail("invalid type: " + std::string(kind_name(kind)) + " for " + where);
  }

  bool fail(std::string text) {
    // The first message wins, so a later one cannot hide the cause.
    if (error_.empty()) error_ = std::move(text);
    return false;
  }

  std::vector<Context> stack_{Context::Root};
  std::size_t skip_depth_ = 0;
  bool skip_next_ = false;
  bool has_data_ = false;
  bool expect_data_ = false;
  std::optional<Field> pending_;
  std::bitset<k_field_keys.size()> seen_;
  MobileSessionWindow window_;
  MobileSessionWindowsResponse response_;
  std::string error_;
};

}  // namespace

base::Result<MobileSessionWindowsResponse, std::string> decode_mobile_session_windows(std::string_view body) {
  Reader reader;
  // Strict: anything but white space after the object is an error.
  const bool ok = Json::sax_parse(body.begin(), body.end(), &reader, Json::input_format_t::json, true);
  // sax_parse returns false both for text that is not JSON and for a refusal by a callback. The
  // general text covers a stop that left no message.
  if (!ok) return base::fail(reader.error().empty() ? std::string("malformed response") : reader.error());
  return std::move(reader).take();
}

}  // namespace imaging::bucketing::mobile_session
