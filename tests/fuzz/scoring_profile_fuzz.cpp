// The scoring-profile reader: a profile is a TOML file the photographer
// picks, written by hand or by any tool.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "imaging/culling/signals/scoring_profile.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace imaging::culling::signals;
  using errors::ScoringProfileErrorKind;
  const auto read = parse_toml(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!read) {
    // Reading text only ever refuses the document or one of its values.
    const auto kind = read.error().kind;
    if (kind != ScoringProfileErrorKind::Parse && kind != ScoringProfileErrorKind::Validation) __builtin_trap();
    if (read.error().message().empty()) __builtin_trap();
    return 0;
  }
  // A profile handed out has passed validation, and its classifier names
  // two of its rule sets.
  const ScoringProfile& profile = read.value();
  if (!profile.validate()) __builtin_trap();
  const auto names = validate_rule_sets(profile.rule_sets);
  if (!names || !names.value().contains(profile.classifier.studio_rule_set) ||
      !names.value().contains(profile.classifier.default_rule_set))
    __builtin_trap();
  return 0;
}
