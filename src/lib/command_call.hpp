#pragma once
// One call of a named command from the interface, and the resolver through
// which it is answered exactly once.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace lib {

enum class AnswerKind { Resolved, Rejected };

/// How a call ended: resolved with a JSON value, or rejected with a JSON value
/// (a text from the shell, or a command error's object). `json` is compact
/// JSON text.
struct Answer {
  AnswerKind kind;
  std::string json;
};

/// Copies share one call: the first answer is delivered, later ones are
/// dropped.
class Resolver {
 public:
  using Deliver = std::function<void(Answer)>;
  explicit Resolver(Deliver deliver);

  /// False when the call was answered before.
  bool resolve(std::string json) const;
  bool reject(std::string json) const;
  /// Rejects with `text` as a JSON string, the form of the shell's own
  /// rejections.
  bool reject_text(std::string_view text) const;

 private:
  struct State;
  bool answer(Answer answer) const;
  std::shared_ptr<State> state_;
};

struct CommandCall {
  /// Compared byte for byte with the command table.
  std::string name;
  /// One JSON object whose keys are the camelCase parameter names; any other
  /// JSON value reads as an object without keys. Never null.
  std::shared_ptr<const nlohmann::ordered_json> args;
  Resolver resolver;
};

CommandCall make_call(std::string name, nlohmann::ordered_json args, Resolver resolver);

}  // namespace lib
