/*
 * Delivers the first answer to a call and drops later ones. Resolve and reject both pass through
 * one function, which tests an atomic flag shared by the resolver's copies.
 */
#include "lib/command_call.hpp"

#include <atomic>
#include <nlohmann/json.hpp>

#include "base/json_string.hpp"

namespace lib {

struct Resolver::State {
  explicit State(Deliver d) : deliver(std::move(d)) {}
  Deliver deliver;
  std::atomic<bool> answered{false};
};

Resolver::Resolver(Deliver deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

bool Resolver::answer(Answer answer) const {
  // Exchange sets the flag and reads its old value in one step, so of two racing threads just one
  // sees false and delivers.
  if (state_->answered.exchange(true)) return false;
  // With an empty callback the answer still counts as given and the method returns true.
  if (state_->deliver) state_->deliver(std::move(answer));
  return true;
}

bool Resolver::resolve(std::string json) const { return answer({AnswerKind::Resolved, std::move(json)}); }

bool Resolver::reject(std::string json) const { return answer({AnswerKind::Rejected, std::move(json)}); }

bool Resolver::reject_text(std::string_view text) const { return reject(base::json_string(text)); }

CommandCall make_call(std::string name, nlohmann::ordered_json args, Resolver resolver) {
  return CommandCall{std::move(name), std::make_shared<const nlohmann::ordered_json>(std::move(args)),
                     std::move(resolver)};
}

}  // namespace lib
