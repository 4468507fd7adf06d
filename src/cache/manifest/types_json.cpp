#include "cache/manifest/types_json.hpp"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/utf8.hpp"
#include "cache/manifest/stored_enum.hpp"
#include "cache/sqlite/statement.hpp"

namespace cache::manifest {

namespace {

constexpr char k_hex[] = "0123456789abcdef";

// Appends `text` as a JSON string. Returns the offset of the first
// ill-formed UTF-8 byte when `strict`; otherwise such bytes become U+FFFD.
std::optional<std::size_t> append_string(std::string& out, std::string_view text, bool strict) {
  if (const auto bad = sqlite::first_invalid_utf8(text)) {
    if (strict) return bad;
    // Rare: re-scan byte by byte and replace each ill-formed sequence.
    std::string repaired;
    std::string_view rest = text;
    while (!rest.empty()) {
      const auto at = sqlite::first_invalid_utf8(rest);
      if (!at) {
        repaired.append(rest);
        break;
      }
      repaired.append(rest.substr(0, *at));
      repaired.append("\xEF\xBF\xBD");
      rest.remove_prefix(*at + 1);
    }
    append_string(out, repaired, false);
    return std::nullopt;
  }
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        out.append("\\u00");
        out.push_back(k_hex[c >> 4]);
        out.push_back(k_hex[c & 0xF]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
  return std::nullopt;
}

void key(std::string& out, std::string_view name) {
  // Keys are fixed ASCII without characters that need escaping.
  out.push_back('"');
  out.append(name);
  out.append("\":");
}

void text_field(std::string& out, std::string_view name, std::string_view value) {
  key(out, name);
  append_string(out, value, false);
  out.push_back(',');
}

void optional_text_field(std::string& out, std::string_view name, const std::optional<std::string>& value) {
  key(out, name);
  if (value)
    append_string(out, *value, false);
  else
    out.append("null");
  out.push_back(',');
}

void optional_integer_field(std::string& out, std::string_view name, std::optional<std::int64_t> value) {
  key(out, name);
  if (value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, *value).ptr;
    out.append(buffer, end);
  } else {
    out.append("null");
  }
  out.push_back(',');
}

void optional_real_field(std::string& out, std::string_view name, std::optional<double> value) {
  key(out, name);
  // JSON has no infinity or NaN.
  if (value && std::isfinite(*value)) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, *value).ptr;  // shortest round trip
    out.append(buffer, end);
  } else {
    out.append("null");
  }
  out.push_back(',');
}

void optional_bool_field(std::string& out, std::string_view name, std::optional<bool> value) {
  key(out, name);
  out.append(!value ? "null" : *value ? "true" : "false");
  out.push_back(',');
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

constexpr std::string_view k_kinds = "`succeeded`, `skipped_model_missing`, `cancelled`, `runtime_missing`, `failed`";

std::string type_name(const nlohmann::json& value) { return value.type_name(); }

}  // namespace

void append_json(std::string& out, const PhotoRow& p) {
  out.push_back('{');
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
  key(out, "bucketConfidence");
  if (p.bucket_confidence)
    append_string(out, to_text(*p.bucket_confidence), false);
  else
    out.append("null");
  out.push_back(',');
  optional_integer_field(out, "xmpRating", p.xmp_rating);
  optional_text_field(out, "faceSignalsJson", p.face_signals_json);
  text_field(out, "ingestMode", to_text(p.ingest_mode));
  key(out, "manuallyDecided");
  out.append(p.manually_decided ? "true" : "false");
  out.push_back('}');
}

std::string to_json_text(const PhotoRow& photo) {
  std::string out;
  out.reserve(1024);
  append_json(out, photo);
  return out;
}

std::string to_json_text(const std::vector<PhotoRow>& photos) {
  std::string out;
  out.reserve(photos.size() * 1024 + 2);
  out.push_back('[');
  for (std::size_t i = 0; i < photos.size(); ++i) {
    if (i != 0) out.push_back(',');
    append_json(out, photos[i]);
  }
  out.push_back(']');
  return out;
}

base::Result<std::string, std::string> to_json_text(const CullOutcome& outcome) {
  std::string out = "{\"kind\":";
  std::optional<std::size_t> bad;
  struct Visitor {
    std::string& out;
    std::optional<std::size_t>& bad;
    void operator()(const CullOutcome::Succeeded& s) const {
      out.append("\"succeeded\",\"lowCoverageBucketStudentIds\":[");
      for (std::size_t i = 0; i < s.low_coverage_bucket_student_ids.size() && !bad; ++i) {
        if (i != 0) out.push_back(',');
        bad = append_string(out, s.low_coverage_bucket_student_ids[i], true);
      }
      out.push_back(']');
    }
    void operator()(const CullOutcome::SkippedModelMissing& s) const {
      out.append("\"skipped_model_missing\",\"reason\":");
      bad = append_string(out, s.reason, true);
    }
    void operator()(const CullOutcome::Cancelled&) const { out.append("\"cancelled\""); }
    void operator()(const CullOutcome::RuntimeMissing&) const { out.append("\"runtime_missing\""); }
    void operator()(const CullOutcome::Failed& f) const {
      out.append("\"failed\",\"reason\":");
      bad = append_string(out, f.reason, true);
    }
  };
  std::visit(Visitor{out, bad}, outcome.value);
  if (bad) return base::fail("invalid UTF-8 in a text at byte " + std::to_string(*bad));
  out.push_back('}');
  return out;
}

base::Result<std::string, std::string> to_json_text(const std::optional<CullOutcome>& outcome) {
  if (!outcome) return std::string("null");
  return to_json_text(*outcome);
}

std::string to_json_text(EngagementStateKind state) { return "\"" + std::string(to_text(state)) + "\""; }

base::Result<CullOutcome, std::string> cull_outcome_from_json_text(std::string_view text) {
  // The parser keeps the last of two equal keys; count the ones that matter
  // while parsing, at the top level only.
  int kind_count = 0, ids_count = 0, reason_count = 0;
  const nlohmann::json::parser_callback_t count_keys = [&](int depth, nlohmann::json::parse_event_t event,
                                                           nlohmann::json& parsed) {
    if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed.is_string()) {
      const auto& name = parsed.get_ref<const std::string&>();
      if (name == "kind") ++kind_count;
      if (name == "lowCoverageBucketStudentIds") ++ids_count;
      if (name == "reason") ++reason_count;
    }
    return true;
  };
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text.begin(), text.end(), count_keys);
  } catch (const nlohmann::json::parse_error& e) {
    return base::fail(describe_parse_error(e) + line_column(text, e.byte == 0 ? 0 : e.byte - 1));
  }
  // Semantic faults are placed at the end of the value, as a streaming
  // reader would meet them.
  const auto end = text.find_last_not_of(" \t\r\n");
  const std::string where = line_column(text, end == std::string_view::npos ? 0 : end + 1);
  if (!value.is_object())
    return base::fail("invalid type: " + type_name(value) + ", expected an object tagged by \"kind\"" + where);
  if (kind_count > 1) return base::fail("duplicate field `kind`" + where);
  const auto kind = value.find("kind");
  if (kind == value.end()) return base::fail("missing field `kind`" + where);
  if (!kind->is_string())
    return base::fail("invalid type: " + type_name(*kind) + ", expected one of " + std::string(k_kinds) + where);
  const auto& name = kind->get_ref<const std::string&>();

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
  static const std::string expected = "expected one of `pending`, `kept`, `rejected`, `undecided`";
  if (!value.is_string()) return base::fail("invalid type: " + type_name(value) + ", " + expected);
  const auto& text = value.get_ref<const std::string&>();
  auto parsed = parse_stored<CullDecision>(text);
  if (!parsed) return base::fail("unknown variant `" + text + "`, " + expected);
  return *parsed;
}

}  // namespace cache::manifest
