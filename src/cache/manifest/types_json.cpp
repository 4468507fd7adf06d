/*
 * Writes photo rows, cull outcomes and engagement states as compact JSON, and reads cull outcomes
 * and decisions back. Writing goes piece by piece into a JsonText buffer, while reading goes
 * through nlohmann::json. Photo fields are written leniently, so that path has no failure result;
 * outcome texts are written strictly, and the first ill-formed one turns the whole result into an
 * error. The outcome reader counts keys during the parse and then checks the tag before it looks
 * at the fields of that variant.
 */
#include "cache/manifest/types_json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "cache/manifest/json_text.hpp"
#include "cache/manifest/stored_enum.hpp"

namespace cache::manifest {

namespace {

// Writes straight into reserved room: the name plus two quotes and a colon, so "id" takes 5 bytes.
// A name with a quote or backslash would break the JSON, as nothing is escaped here.
void key(JsonText& out, std::string_view name) {
  // Keys are fixed ASCII that needs no escape.
  char* p = out.reserve(name.size() + 3);
  *p++ = '"';
  std::memcpy(p, name.data(), name.size());
  p += name.size();
  *p++ = '"';
  *p++ = ':';
  // The end pointer tells the buffer how much of the reserved room was used.
  out.commit(p);
}

// Like the other field helpers, this one ends with a comma, so calls can be chained but the last
// field of an object can't use it. The false flag selects lenient writing, which is why the result
// is not looked at.
void text_field(JsonText& out, std::string_view name, std::string_view value) {
  key(out, name);
  write_json_string(out, value, false);
  out.put(',');
}

void optional_text_field(JsonText& out, std::string_view name, const std::optional<std::string>& value) {
  key(out, name);
  if (value)
    write_json_string(out, *value, false);
  else
    out.put("null");
  out.put(',');
}

void optional_integer_field(JsonText& out, std::string_view name, std::optional<std::int64_t> value) {
  key(out, name);
  if (value) {
    // The longest 64-bit integer, -9223372036854775808, has 20 characters, so the conversion can't
    // run out of room and its error code needs no check.
    char* p = out.reserve(24);
    out.commit(std::to_chars(p, p + 24, *value).ptr);
  } else {
    out.put("null");
  }
  out.put(',');
}

void optional_real_field(JsonText& out, std::string_view name, std::optional<double> value) {
  key(out, name);
  // JSON has no infinity or NaN.
  if (value && std::isfinite(*value)) {
    // The shortest round-trip form of a double needs at most 24 characters, as in
    // -2.2250738585072014e-308, so 32 are enough. The output doesn't depend on the locale.
    char* p = out.reserve(32);
    out.commit(std::to_chars(p, p + 32, *value).ptr);  // the shortest text that reads back the same
  } else {
    out.put("null");
  }
  out.put(',');
}

void optional_bool_field(JsonText& out, std::string_view name, std::optional<bool> value) {
  key(out, name);
  // Absence is tested first, which keeps "not set" (null) apart from a stored false.
  out.put(!value ? "null" : *value ? "true" : "false");
  out.put(',');
}

// The calls fix the key order of the object. Absent values are written as null and not left out,
// so a reader finds the same keys in each photo.
void write_photo(JsonText& out, const PhotoRow& p) {
  out.put('{');
  text_field(out, "id", p.id);
  text_field(out, "engagementId", p.engagement_id);
  text_field(out, "stagingPath", p.staging_path);
  text_field(out, "thumbnailPath", p.thumbnail_path);
  text_field(out, "previewPath", p.preview_path);
  text_field(out, "captureTime", p.capture_time);
  optional_text_field(out, "cameraSerial", p.camera_serial);
  text_field(out, "exifJson", p.exif_json);
  optional_text_field(out, "cameraOffsetId", p.camera_offset_id);
  optional_integer_field(out, "burstIndex", p.burst_index);
  optional_text_field(out, "clusterId", p.cluster_id);
  optional_real_field(out, "cullScore", p.cull_score);
  text_field(out, "cullDecision", to_text(p.cull_decision));
  text_field(out, "status", to_text(p.status));
  optional_text_field(out, "editedJpegPath", p.edited_jpeg_path);
  optional_text_field(out, "exportFilename", p.export_filename);
  optional_bool_field(out, "editorRejected", p.editor_rejected);
  optional_text_field(out, "editedThumbnailPath", p.edited_thumbnail_path);
  optional_text_field(out, "editedPreviewPath", p.edited_preview_path);
  optional_text_field(out, "uploadedAt", p.uploaded_at);
  optional_text_field(out, "galleryPhotoId", p.gallery_photo_id);
  optional_text_field(out, "publishedSourceSha256", p.published_source_sha256);
  text_field(out, "createdAt", p.created_at);
  text_field(out, "updatedAt", p.updated_at);
  optional_text_field(out, "bucketStudentId", p.bucket_student_id);
  // Written out by hand because the optional helpers take no enumeration; it has to add its own
  // comma like them.
  key(out, "bucketConfidence");
  if (p.bucket_confidence)
    write_json_string(out, to_text(*p.bucket_confidence), false);
  else
    out.put("null");
  out.put(',');
  optional_integer_field(out, "xmpRating", p.xmp_rating);
  optional_text_field(out, "faceSignalsJson", p.face_signals_json);
  text_field(out, "ingestMode", to_text(p.ingest_mode));
  // The last field is written without a helper, since a helper's trailing comma before the closing
  // brace would make the JSON invalid.
  key(out, "manuallyDecided");
  out.put(p.manually_decided ? "true" : "false");
  out.put('}');
}

std::string line_column(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// The parser's own description, without its numbered prefix and position.
std::string describe_parse_error(const nlohmann::json::parse_error& e) {
  std::string what = e.what();
  const auto colon = what.find(": ");
  if (what.rfind("[json.exception", 0) == 0 && colon != std::string::npos) what = what.substr(colon + 2);
  return base::utf8_lossy(what);  // it may quote the offending bytes
}

// Used in error messages only; keep it in step with the tags that the Visitor writes and
// cull_outcome_from_json_text compares.
constexpr std::string_view k_kinds = "`succeeded`, `skipped_model_missing`, `cancelled`, `runtime_missing`, `failed`";

std::string type_name(const nlohmann::json& value) { return value.type_name(); }

}  // namespace

void append_json(std::string& out, const PhotoRow& photo) {
  JsonText text;
  write_photo(text, photo);
  out.append(text.view());
}

std::string to_json_text(const PhotoRow& photo) {
  JsonText text;
  write_photo(text, photo);
  return text.str();
}

std::string to_json_text(const std::vector<PhotoRow>& photos) {
  JsonText text;
  // Setting room aside once spares a long list repeated growth: 100 photos ask for 153602 bytes,
  // of which 2 are for the brackets.
  text.reserve(photos.size() * 1536 + 2);  // a typical photo object is about 1.3 KiB
  text.put('[');
  for (std::size_t i = 0; i < photos.size(); ++i) {
    // The comma goes before each element but the first, so an empty list gives "[]".
    if (i != 0) text.put(',');
    write_photo(text, photos[i]);
  }
  text.put(']');
  return text.str();
}

base::Result<std::string, std::string> to_json_text(const CullOutcome& outcome) {
  JsonText out;
  out.put("{\"kind\":");
  // Holds the byte position reported for the first ill-formed text; empty means that all went
  // well.
  std::optional<std::size_t> bad;
  // Each overload writes the tag's value and the fields after it but leaves the object open; the
  // closing brace is added once after the visit. A new variant alternative without an overload
  // here doesn't compile.
  struct Visitor {
    JsonText& out;
    std::optional<std::size_t>& bad;
    void operator()(const CullOutcome::Succeeded& s) const {
      out.put("\"succeeded\",\"lowCoverageBucketStudentIds\":[");
      // Stops at the first bad id, so a later good one can't overwrite the reported position.
      for (std::size_t i = 0; i < s.low_coverage_bucket_student_ids.size() && !bad; ++i) {
        if (i != 0) out.put(',');
        bad = write_json_string(out, s.low_coverage_bucket_student_ids[i], true);
      }
      out.put(']');
    }
    void operator()(const CullOutcome::SkippedModelMissing& s) const {
      out.put("\"skipped_model_missing\",\"reason\":");
      bad = write_json_string(out, s.reason, true);
    }
    void operator()(const CullOutcome::Cancelled&) const { out.put("\"cancelled\""); }
    void operator()(const CullOutcome::RuntimeMissing&) const { out.put("\"runtime_missing\""); }
    void operator()(const CullOutcome::Failed& f) const {
      out.put("\"failed\",\"reason\":");
      bad = write_json_string(out, f.reason, true);
    }
  };
  std::visit(Visitor{out, bad}, outcome.value);
  // On failure the half-written buffer is dropped and only the message leaves the function.
  if (bad) return base::fail("invalid UTF-8 in a text at byte " + std::to_string(*bad));
  out.put('}');
  return out.str();
}

base::Result<std::string, std::string> to_json_text(const std::optional<CullOutcome>& outcome) {
  // No outcome is a valid state, so it gives the text null as a success.
  if (!outcome) return std::string("null");
  return to_json_text(*outcome);
}

std::string to_json_text(EngagementStateKind state) {
  JsonText out;
  write_json_string(out, to_text(state), false);
  return out.str();
}

base::Result<CullOutcome, std::string> cull_outcome_from_json_text(std::string_view text) {
  // The parser keeps the last of two equal keys; count the ones that matter
  // while parsing, at the top level only.
  int kind_count = 0, ids_count = 0, reason_count = 0;
  const nlohmann::json::parser_callback_t count_keys = [&](int depth, nlohmann::json::parse_event_t event,
                                                           nlohmann::json& parsed) {
    // Keys of the outermost object arrive at depth 1, so a "kind" inside a nested object isn't
    // counted. With "reason" given twice the count becomes 2, although the parsed value holds just
    // one.
    if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& name = parsed.get_ref<const std::string&>();
      if (name == "kind") ++kind_count;
      if (name == "lowCoverageBucketStudentIds") ++ids_count;
      if (name == "reason") ++reason_count;
    }
    // Returning true keeps the element; false would drop it from the parsed value.
    return true;
  };
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text.begin(), text.end(), count_keys);
  } catch (const nlohmann::json::parse_error& e) {
    // The parser counts bytes from 1 and line_column takes an offset from 0. The test for 0 keeps
    // the unsigned subtraction from wrapping round.
    return base::fail(describe_parse_error(e) + line_column(text, e.byte == 0 ? 0 : e.byte - 1));
  }
  // Semantic faults are placed at the end of the value, as a streaming
  // reader would meet them.
  const auto end = text.find_last_not_of(" \t\r\n");
  const std::string where = line_column(text, end == std::string_view::npos ? 0 : end + 1);
  if (!value.is_object())
    return base::fail("invalid type: " + type_name(value) + ", expected an object tagged by \"kind\"" + where);
  // Has to come from the counter, since the lookup below would find one "kind" in any case.
  if (kind_count > 1) return base::fail("duplicate field `kind`" + where);
  const auto kind = value.find("kind");
  if (kind == value.end()) return base::fail("missing field `kind`" + where);
  if (!kind->is_string())
    return base::fail("invalid type: " + type_name(*kind) + ", expected one of " + std::string(k_kinds) + where);
  const auto& name = kind->get_ref<const std::string&>();

  // Shared by the two variants that carry a reason, and called only for them; a missing or
  // repeated "reason" next to another kind is therefore no error.
  const auto reason = [&]() -> base::Result<std::string, std::string> {
    if (reason_count > 1) return base::fail("duplicate field `reason`" + where);
    const auto found = value.find("reason");
    if (found == value.end()) return base::fail("missing field `reason`" + where);
    if (!found->is_string())
      return base::fail("invalid type: " + type_name(*found) + ", expected a string" + where);
    return found->get<std::string>();
  };

  if (name == "succeeded") {
    if (ids_count > 1) return base::fail("duplicate field `lowCoverageBucketStudentIds`" + where);
    CullOutcome::Succeeded s;
    const auto found = value.find("lowCoverageBucketStudentIds");
    // A missing list is read as an empty one, unlike a missing reason, which is an error. A list
    // that is present but null fails the array test.
    if (found != value.end()) {
      if (!found->is_array())
        return base::fail("invalid type: " + type_name(*found) + ", expected a sequence" + where);
      for (const auto& id : *found) {
        if (!id.is_string()) return base::fail("invalid type: " + type_name(id) + ", expected a string" + where);
        s.low_coverage_bucket_student_ids.push_back(id.get<std::string>());
      }
    }
    return CullOutcome{std::move(s)};
  }
  if (name == "skipped_model_missing") {
    auto r = reason();
    if (!r) return base::fail(std::move(r).error());
    return CullOutcome{CullOutcome::SkippedModelMissing{std::move(r).value()}};
  }
  if (name == "cancelled") return CullOutcome{CullOutcome::Cancelled{}};
  if (name == "runtime_missing") return CullOutcome{CullOutcome::RuntimeMissing{}};
  if (name == "failed") {
    auto r = reason();
    if (!r) return base::fail(std::move(r).error());
    return CullOutcome{CullOutcome::Failed{std::move(r).value()}};
  }
  return base::fail("unknown variant `" + name + "`, expected one of " + std::string(k_kinds) + where);
}

base::Result<CullDecision, std::string> cull_decision_from_json(const nlohmann::json& value) {
  // The messages carry no line and column, because the value arrives already parsed.
  static const std::string expected = "expected one of `pending`, `kept`, `rejected`, `undecided`";
  if (!value.is_string()) return base::fail("invalid type: " + type_name(value) + ", " + expected);
  const auto& text = value.get_ref<const std::string&>();
  auto parsed = parse_stored<CullDecision>(text);
  // The parser's own error is replaced by one that lists the accepted texts.
  if (!parsed) return base::fail("unknown variant `" + text + "`, " + expected);
  return *parsed;
}

}  // namespace cache::manifest
