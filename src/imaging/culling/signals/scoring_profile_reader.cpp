// Turns a profile document into a `ScoringProfile`. The reader is strict:
// a key a record does not list, a missing required key or a value of the
// wrong type ends the reading with a description of the first fault, so a
// typo in a hand-edited profile never silently falls back to a default.
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "imaging/culling/signals/scoring_profile.hpp"
#include "imaging/culling/signals/toml_nesting.hpp"

namespace imaging::culling::signals {
namespace {

using errors::ScoringProfileError;
using errors::ScoringProfileErrorKind;
using Keys = std::span<const std::string_view>;

// The result begins with a space so that a caller can append it directly to a message. A null node
// gives an empty string, and the message then simply carries no position.
std::string where(const toml::node* node) {
  if (node == nullptr) return "";
  const auto& begin = node->source().begin;
  if (begin.line == 0) return "";
  return " at line " + std::to_string(begin.line) + " column " + std::to_string(begin.column);
}

std::string type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::none: return "nothing";
    case toml::node_type::table: return "table";
    case toml::node_type::array: return "array";
    case toml::node_type::string: return "string";
    case toml::node_type::integer: return "integer";
    case toml::node_type::floating_point: return "floating point";
    case toml::node_type::boolean: return "boolean";
    case toml::node_type::date: return "date";
    case toml::node_type::time: return "time";
    case toml::node_type::date_time: return "date-time";
  }
  // Reached only for a type outside the listed ones; the switch has no default label, so a
  // compiler can still warn when the library gains one.
  return "value";
}

// Words the choice by its length: two keys give "`name` or `hard_rejects`", three give "one of
// `yaw`, `pitch`, `roll`".
std::string one_of(Keys keys) {
  if (keys.empty()) return "nothing";
  if (keys.size() == 1) return "`" + std::string(keys[0]) + "`";
  if (keys.size() == 2) return "`" + std::string(keys[0]) + "` or `" + std::string(keys[1]) + "`";
  std::string out = "one of ";
  for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? ", `" : "`") + std::string(keys[i]) + "`";
  return out;
}

// One record's values by key position, whether the document wrote it as a
// table or positionally as an array.
struct Record {
  // Null when the record itself was absent or an earlier fault stopped the reading; `need` then
  // stays silent instead of reporting each of its fields as missing.
  const toml::node* node = nullptr;
  Keys keys;
  // Same length as `keys`, with null for a key the document left out. The pointers lead into the
  // parsed table, which must outlive the record.
  std::vector<const toml::node*> values;
};

// Keeps the first fault; later reads do nothing useful but stay safe, so the
// reading code needs no check after every field.
class Reader {
 public:
  bool failed() const { return fault_.has_value(); }
  // Call this only after `failed()` returned true, because it dereferences the optional without a
  // check.
  const std::string& fault() const { return *fault_; }

  // Later calls are dropped, so code that carries on after a fault may report follow-up errors
  // without hiding the real cause.
  void fail(std::string text, const toml::node* at) {
    if (!fault_) fault_ = std::move(text) + where(at);
  }
  void wrong_type(const toml::node& node, std::string_view expected) {
    fail("invalid type: " + type_name(node) + ", expected " + std::string(expected), &node);
  }

  // Even on failure the record has one slot per key, so callers can index `values` with their
  // fixed positions without looking at `failed()` first. A table is matched by name, an array by
  // position.
  Record open(const toml::node* node, std::string_view what, Keys keys) {
    Record record{node, keys, std::vector<const toml::node*>(keys.size(), nullptr)};
    if (node == nullptr || failed()) return record;
    if (const auto* table = node->as_table()) {
      // The library keeps a table sorted by key, so with two unknown keys `zeta` and `alpha` the
      // one reported is `alpha`, wherever they stand in the document.
      for (const auto& [key, value] : *table) {
        const auto at = position(keys, key.str());
        if (!at) {
          fail("unknown field `" + std::string(key.str()) + "`, expected " + one_of(keys), &value);
          break;
        }
        record.values[*at] = &value;
      }
    } else if (const auto* array = node->as_array()) {
      // Only a surplus is refused here. A shorter array leaves its last slots null, and `need`
      // decides later whether such a field was required.
      if (array->size() > keys.size()) {
        fail("invalid length " + std::to_string(array->size()) + ", expected " + std::string(what) + " with at most " +
                 std::to_string(keys.size()) + " elements",
             node);
      } else {
        for (std::size_t i = 0; i < array->size(); ++i) record.values[i] = array->get(i);
      }
    } else {
      wrong_type(*node, what);
    }
    return record;
  }

  // The value at `i`, or a "missing field" fault.
  const toml::node* need(const Record& record, std::size_t i) {
    // A record that could not be opened has already been reported or has a missing parent, so
    // nothing is added here.
    if (record.node == nullptr || failed()) return nullptr;
    if (record.values[i] == nullptr)
      fail("missing field `" + std::string(record.keys[i]) + "`", record.node);
    return record.values[i];
  }

  // An integer is accepted as well, so `eyes_open = 1` reads as 1.0. On null or after a fault
  // `out` keeps its value, which is how optional fields hold on to their struct defaults.
  void read(const toml::node* node, double& out) {
    if (node == nullptr || failed()) return;
    if (const auto* f = node->as_floating_point()) {
      out = f->get();
    } else if (const auto* i = node->as_integer()) {
      out = static_cast<double>(i->get());
    } else {
      wrong_type(*node, "f64");
    }
  }

  void read(const toml::node* node, float& out) {
    if (node == nullptr || failed()) return;
    if (const auto* f = node->as_floating_point()) {
      // TOML can write `inf` and `nan`, and `narrow` can yield infinity for a huge number such as
      // 1e39. These pass the reader and are refused by the finite checks in `validate`.
      out = narrow(f->get());
    } else if (const auto* i = node->as_integer()) {
      // No overflow guard is needed: a 64-bit integer is at most about 9.2e18 in size, far below
      // the largest float.
      out = static_cast<float>(i->get());
    } else {
      wrong_type(*node, "f32");
    }
  }

  void read(const toml::node* node, std::uint32_t& out) {
    if (node == nullptr || failed()) return;
    const auto* i = node->as_integer();
    // A floating-point value is refused even when it is whole, so `3.0` is not taken for 3.
    if (i == nullptr) return wrong_type(*node, "u32");
    const std::int64_t value = i->get();
    // The test runs on the 64-bit value before the cast. Otherwise -1 would wrap to 4294967295 and
    // 4294967296 would become 0, and both would look like valid settings.
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max())
      return fail("invalid value: integer `" + std::to_string(value) + "`, expected u32", node);
    out = static_cast<std::uint32_t>(value);
  }

  void read(const toml::node* node, bool& out) {
    if (node == nullptr || failed()) return;
    if (const auto* b = node->as_boolean()) {
      out = b->get();
    } else {
      wrong_type(*node, "a boolean");
    }
  }

  void read(const toml::node* node, std::string& out) {
    if (node == nullptr || failed()) return;
    if (const auto* s = node->as_string()) {
      out = s->get();
    } else {
      wrong_type(*node, "a string");
    }
  }

 private:
  // The match is exact, case included. The index returned is the position that the reading code
  // uses as a constant.
  static std::optional<std::size_t> position(Keys keys, std::string_view key) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i] == key) return i;
    return std::nullopt;
  }

  // Rounds to the nearest float; a double past the largest float's rounding
  // boundary becomes infinity (the cast alone would be undefined there).
  static float narrow(double value) {
    constexpr double k_overflow = 0x1.ffffffp127;  // halfway between FLT_MAX and 2^128
    if (std::isfinite(value) && std::fabs(value) >= k_overflow)
      return std::copysign(std::numeric_limits<float>::infinity(), value > 0 ? 1.0F : -1.0F);
    return static_cast<float>(value);
  }

  std::optional<std::string> fault_;
};

// The order is part of the contract twice over: `read_profile` addresses these keys by index, and
// an array in place of a table is matched in the same order. Moving a key means changing its index
// there too.
constexpr std::string_view k_root_keys[] = {"profile", "weights", "pick_policy", "coverage",
                                            "vlm",     "rule_sets", "classifier"};
constexpr std::string_view k_profile_keys[] = {"name", "description"};
// The first six are required and the last three optional. The order must match `weight_fields` in
// `read_profile`, or values would land in the wrong weight without any error.
constexpr std::string_view k_weight_keys[] = {
    "sharpness_eye_region",       "eyes_open",          "smile_genuine",
    "gaze_at_camera",             "head_pose_extreme_penalty", "mouth_open_penalty",
    "expression_pleasant_reward", "expression_negative_penalty", "expression_arousal_extreme_penalty"};
// Positions 0 to 3 are required; 4 to 6 may be left out and then keep the defaults of
// `PickPolicy`: true, 10 and 1500.
constexpr std::string_view k_pick_policy_keys[] = {
    "target_per_bucket",       "floor_per_bucket",        "excellent_threshold",        "acceptable_threshold",
    "burst_diversity_enabled", "burst_hamming_threshold", "burst_temporal_threshold_ms"};
constexpr std::string_view k_coverage_keys[] = {"eyes_open", "smile", "gaze", "pose", "mouth_open"};
constexpr std::string_view k_vlm_keys[] = {"enabled", "prompt_template", "top_candidates_to_rank"};
constexpr std::string_view k_rule_set_keys[] = {"name", "hard_rejects"};
constexpr std::string_view k_classifier_keys[] = {"studio_rule_set", "default_rule_set", "studio_min_median_gaze",
                                                  "studio_max_mean_head_pose"};
// Used only to word the error. `read_rule` compares against its own literals, so a new kind has to
// be added in both places.
constexpr std::string_view k_rule_kinds[] = {"all_eyes_closed_no_smile", "extreme_pose", "any_eye_closed"};
// `kind` takes position 0 in each of the three rule key lists, so that `open` does not refuse it
// as unknown; the rule's own values start at 1.
constexpr std::string_view k_eyes_closed_keys[] = {"kind", "eye_threshold", "smile_threshold"};
constexpr std::string_view k_extreme_pose_keys[] = {"kind", "axis", "degrees"};
constexpr std::string_view k_any_eye_keys[] = {"kind", "threshold"};
constexpr std::string_view k_axes[] = {"yaw", "pitch", "roll"};

// Gives no axis when the node is missing or a fault is already recorded; the caller then keeps the
// default axis, in a profile that `parse_toml` discards.
std::optional<PoseAxis> read_axis(Reader& reader, const toml::node* node) {
  std::string text;
  reader.read(node, text);
  if (node == nullptr || reader.failed()) return std::nullopt;
  if (text == "yaw") return PoseAxis::Yaw;
  if (text == "pitch") return PoseAxis::Pitch;
  if (text == "roll") return PoseAxis::Roll;
  reader.fail("unknown variant `" + text + "`, expected " + one_of(k_axes), node);
  return std::nullopt;
}

// The kind is looked up before the record is opened, because it decides which keys are allowed.
// For example, `["extreme_pose", "yaw", 45.0]` takes its kind from element 0, then axis and
// degrees from positions 1 and 2.
HardRejectRule read_rule(Reader& reader, const toml::node& node) {
  const toml::node* kind_node = nullptr;
  if (const auto* table = node.as_table()) {
    kind_node = table->get("kind");
  } else if (const auto* array = node.as_array()) {
    // An empty array yields null here and is reported as a missing `kind`.
    kind_node = array->get(0);
  } else {
    reader.wrong_type(node, "a hard-reject rule");
    // An empty return builds the first alternative of the variant as a filler. It never reaches a
    // cull, since the recorded fault makes `parse_toml` fail.
    return {};
  }
  if (kind_node == nullptr) {
    reader.fail("missing field `kind`", &node);
    return {};
  }
  std::string kind;
  // When `kind` is not a string, it stays empty and control falls through to the last `fail`,
  // which has no effect because the type fault came first.
  reader.read(kind_node, kind);
  if (kind == "all_eyes_closed_no_smile") {
    const auto record = reader.open(&node, "variant AllEyesClosedNoSmile", k_eyes_closed_keys);
    AllEyesClosedNoSmile rule;
    reader.read(reader.need(record, 1), rule.eye_threshold);
    reader.read(reader.need(record, 2), rule.smile_threshold);
    return rule;
  }
  if (kind == "extreme_pose") {
    const auto record = reader.open(&node, "variant ExtremePose", k_extreme_pose_keys);
    ExtremePose rule;
    if (const auto axis = read_axis(reader, reader.need(record, 1))) rule.axis = *axis;
    reader.read(reader.need(record, 2), rule.degrees);
    return rule;
  }
  if (kind == "any_eye_closed") {
    const auto record = reader.open(&node, "variant AnyEyeClosed", k_any_eye_keys);
    AnyEyeClosed rule;
    reader.read(reader.need(record, 1), rule.threshold);
    return rule;
  }
  reader.fail("unknown variant `" + kind + "`, expected " + one_of(k_rule_kinds), kind_node);
  return {};
}

// Calls `each` for every element of an array value.
template <class Each>
void read_list(Reader& reader, const toml::node* node, Each each) {
  // A null node counts as an empty list, so a caller makes a list optional by passing the slot
  // itself instead of going through `need`.
  if (node == nullptr || reader.failed()) return;
  const auto* array = node->as_array();
  if (array == nullptr) return reader.wrong_type(*node, "a sequence");
  for (const auto& element : *array) {
    if (reader.failed()) return;
    each(element);
  }
}

RuleSet read_rule_set(Reader& reader, const toml::node& node) {
  const auto record = reader.open(&node, "struct RuleSet", k_rule_set_keys);
  RuleSet set;
  reader.read(reader.need(record, 0), set.name);
  // `hard_rejects` may be left out: the set then has a name and no rules. Rules are appended in
  // array order, which is their evaluation order.
  read_list(reader, record.values[1],
            [&](const toml::node& rule) { set.hard_rejects.push_back(read_rule(reader, rule)); });
  return set;
}

ScoringProfile read_profile(Reader& reader, const toml::table& root) {
  ScoringProfile profile;
  const auto document = reader.open(&root, "struct TomlProfileFile", k_root_keys);

  const auto meta = reader.open(reader.need(document, 0), "struct TomlProfileMeta", k_profile_keys);
  reader.read(reader.need(meta, 0), profile.name);
  // Positionally the description is always written; only the table form may leave it out.
  const bool positional = meta.node != nullptr && meta.node->is_array();
  const auto* description = positional ? reader.need(meta, 1) : meta.values[1];
  // `emplace` runs only when a value is present, so a missing description stays empty as an
  // optional, while `description = ""` is kept as an empty string.
  if (description != nullptr) reader.read(description, profile.description.emplace());

  const auto w = reader.open(reader.need(document, 1), "struct ScoringWeights", k_weight_keys);
  auto& weights = profile.weights;
  double* const weight_fields[] = {&weights.sharpness_eye_region,       &weights.eyes_open,
                                   &weights.smile_genuine,              &weights.gaze_at_camera,
                                   &weights.head_pose_extreme_penalty,  &weights.mouth_open_penalty,
                                   &weights.expression_pleasant_reward, &weights.expression_negative_penalty,
                                   &weights.expression_arousal_extreme_penalty};
  for (std::size_t i = 0; i < 6; ++i) reader.read(reader.need(w, i), *weight_fields[i]);
  // Reading the slot directly lets a null pass silently, and the weight stays at 0.0.
  for (std::size_t i = 6; i < 9; ++i) reader.read(w.values[i], *weight_fields[i]);

  const auto p = reader.open(reader.need(document, 2), "struct PickPolicy", k_pick_policy_keys);
  auto& policy = profile.pick_policy;
  reader.read(reader.need(p, 0), policy.target_per_bucket);
  reader.read(reader.need(p, 1), policy.floor_per_bucket);
  reader.read(reader.need(p, 2), policy.excellent_threshold);
  reader.read(reader.need(p, 3), policy.acceptable_threshold);
  reader.read(p.values[4], policy.burst_diversity_enabled);
  reader.read(p.values[5], policy.burst_hamming_threshold);
  reader.read(p.values[6], policy.burst_temporal_threshold_ms);

  const auto c = reader.open(reader.need(document, 3), "struct CoverageThresholds", k_coverage_keys);
  auto& coverage = profile.coverage;
  // Same order as `k_coverage_keys`, since one index serves both.
  float* const cutoffs[] = {&coverage.eyes_open, &coverage.smile, &coverage.gaze, &coverage.pose, &coverage.mouth_open};
  for (std::size_t i = 0; i < 5; ++i) reader.read(reader.need(c, i), *cutoffs[i]);

  const auto v = reader.open(reader.need(document, 4), "struct VlmConfig", k_vlm_keys);
  reader.read(reader.need(v, 0), profile.vlm.enabled);
  reader.read(reader.need(v, 1), profile.vlm.prompt_template);
  reader.read(reader.need(v, 2), profile.vlm.top_candidates_to_rank);

  // A document without `rule_sets` gets through the reader with an empty list, but `validate` then
  // refuses it, as the classifier's names match nothing.
  read_list(reader, document.values[5],
            [&](const toml::node& set) { profile.rule_sets.push_back(read_rule_set(reader, set)); });

  const auto k = reader.open(reader.need(document, 6), "struct BurstClassifierConfig", k_classifier_keys);
  auto& classifier = profile.classifier;
  reader.read(reader.need(k, 0), classifier.studio_rule_set);
  reader.read(reader.need(k, 1), classifier.default_rule_set);
  reader.read(reader.need(k, 2), classifier.studio_min_median_gaze);
  reader.read(reader.need(k, 3), classifier.studio_max_mean_head_pose);
  return profile;
}

base::Failure<ScoringProfileError> parse_failure(std::string text) {
  return base::fail(ScoringProfileError{ScoringProfileErrorKind::Parse, std::move(text)});
}

}  // namespace

ScoringProfileResult parse_toml(std::string_view text) {
  // The TOML library nests by recursion: a deep document would exhaust the
  // parsing thread's stack, so its depth is looked at first.
  if (text.size() > k_max_profile_bytes)
    return parse_failure("document is larger than " + std::to_string(k_max_profile_bytes) + " bytes");
  // The limit itself is allowed: a depth of 64 passes and 65 is refused.
  if (toml_nesting_depth(text, k_max_profile_depth) > k_max_profile_depth)
    return parse_failure("tables, keys and values nest deeper than " + std::to_string(k_max_profile_depth) +
                         " levels");
  // Declared outside the try block because the records opened below point into it.
  toml::table root;
  // The TOML library reports syntax faults by throwing; they end here.
  try {
    root = toml::parse(text);
  } catch (const toml::parse_error& e) {
    const auto& begin = e.source().begin;
    return parse_failure(std::string(e.description()) + " at line " + std::to_string(begin.line) + " column " +
                         std::to_string(begin.column));
  } catch (const std::exception& e) {
    return parse_failure(e.what());
  }
  Reader reader;
  auto profile = read_profile(reader, root);
  // Checked before validation, because a half-read profile would fail on its default values, such
  // as a target of 0, and hide the true cause.
  if (reader.failed()) return parse_failure(reader.fault());
  const auto valid = profile.validate();
  // Passed on unchanged, so the caller can tell a `Validation` failure from a `Parse` one.
  if (!valid) return base::fail(valid.error());
  return profile;
}

}  // namespace imaging::culling::signals
