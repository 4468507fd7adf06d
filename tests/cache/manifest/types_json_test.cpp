/*
 * Pins the text forms of manifest values: photo rows written as JSON, cull outcomes read from JSON
 * and written back, and enums matched against their stored labels. Photo rows are only written,
 * and are compared as exact text or parsed again to check value types. Cull outcomes run through a
 * table of cases that pairs each stored text with its rewritten form or the start of its error.
 * Error wording is compared too, so rephrasing a message breaks these tests.
 */
#include "cache/manifest/types_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "cache/manifest/types.hpp"

namespace {

using namespace cache::manifest;

// Sets just the plain text fields and leaves optionals, enums and the flag at PhotoRow's own
// defaults, so the test below also pins those: pending, ingested, copy and false.
PhotoRow bare_photo() {
  PhotoRow p;
  p.id = "ab";
  p.engagement_id = "e1";
  p.staging_path = "/s/a.cr3";
  p.thumbnail_path = "/t/a.jpg";
  p.preview_path = "/p/a.jpg";
  p.capture_time = "2024-05-01T10:00:00Z";
  p.exif_json = "{\"iso\":100}";
  p.created_at = "c";
  p.updated_at = "u";
  return p;
}

TEST(PhotoRowJson, AbsentFieldsAreNullAndAllThirtyKeysKeepTheirOrder) {
  // Compared as text because nlohmann::json sorts object keys by default, so parsing would hide a
  // change of order. The exifJson value is a string that contains JSON, which is why its quotes
  // are escaped, not a nested object.
  EXPECT_EQ(to_json_text(bare_photo()),
            R"({"id":"ab","engagementId":"e1","stagingPath":"/s/a.cr3","thumbnailPath":"/t/a.jpg",)"
            R"("previewPath":"/p/a.jpg","captureTime":"2024-05-01T10:00:00Z","cameraSerial":null,)"
            R"("exifJson":"{\"iso\":100}","cameraOffsetId":null,"burstIndex":null,"clusterId":null,)"
            R"("cullScore":null,"cullDecision":"pending","status":"ingested","editedJpegPath":null,)"
            R"("exportFilename":null,"editorRejected":null,"editedThumbnailPath":null,"editedPreviewPath":null,)"
            R"("uploadedAt":null,"galleryPhotoId":null,"publishedSourceSha256":null,"createdAt":"c",)"
            R"("updatedAt":"u","bucketStudentId":null,"bucketConfidence":null,"xmpRating":null,)"
            R"("faceSignalsJson":null,"ingestMode":"copy","manuallyDecided":false})");
}

TEST(PhotoRowJson, PresentFieldsTakeTheirJsonTypes) {
  PhotoRow p = bare_photo();
  p.burst_index = 3;
  p.cull_score = 0.1;
  p.cull_decision = CullDecision::Kept;
  p.status = PhotoStatus::ExportedForEditor;
  // A present false must be written as false. Null is kept for "no value".
  p.editor_rejected = false;
  p.bucket_confidence = BucketConfidence::ManualOverride;
  p.xmp_rating = -1;
  p.ingest_mode = IngestMode::Reference;
  p.manually_decided = true;
  // The tab, the quotes and the control character must all be escaped, or the parse below would
  // reject the text.
  p.camera_serial = "tab\there \"quoted\" \x01";
  const auto json = nlohmann::json::parse(to_json_text(p));
  EXPECT_EQ(json["burstIndex"], 3);
  // dump gives the shortest text that reads back as the same double, so a score that lost
  // precision on the way would not print as 0.1.
  EXPECT_EQ(json["cullScore"].dump(), "0.1");
  EXPECT_EQ(json["cullDecision"], "kept");
  EXPECT_EQ(json["status"], "exported_for_editor");
  EXPECT_EQ(json["editorRejected"], false);
  EXPECT_EQ(json["bucketConfidence"], "manual_override");
  EXPECT_EQ(json["xmpRating"], -1);
  EXPECT_EQ(json["ingestMode"], "reference");
  EXPECT_EQ(json["manuallyDecided"], true);
  EXPECT_EQ(json["cameraSerial"], "tab\there \"quoted\" \x01");

  // JSON has no infinity or NaN, so both come out as null, the same as an absent score.
  for (const double score : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    p.cull_score = score;
    EXPECT_TRUE(nlohmann::json::parse(to_json_text(p))["cullScore"].is_null());
  }
  EXPECT_EQ(to_json_text(std::vector<PhotoRow>{}), "[]");
}

struct OutcomeCase {
  std::string name;
  std::string stored;
  std::string expected;  // the outcome written back, or "error: " and the start of the reader's message
};
// Key order and outer spaces do not matter, unknown keys are dropped, and a missing list becomes
// an empty one. A key counts only for kinds that use it: a repeated or non-text reason is fine for
// "succeeded" but an error for "failed". Columns count from 1, so the missing reason in
// {"kind":"failed"} is reported at 17, the closing brace.
const std::vector<OutcomeCase> k_outcome_cases = {
    {"SucceededWithoutList", R"({"kind":"succeeded"})", R"({"kind":"succeeded","lowCoverageBucketStudentIds":[]})"},
    {"SucceededWithList", R"({"lowCoverageBucketStudentIds":["s1","s2"],"kind":"succeeded"})",
     R"({"kind":"succeeded","lowCoverageBucketStudentIds":["s1","s2"]})"},
    {"FailedWithExtraKeys", R"( {"reason":"x","kind":"failed","extra":1} )", R"({"kind":"failed","reason":"x"})"},
    {"Skipped", R"({"kind":"skipped_model_missing","reason":"no model"})",
     R"({"kind":"skipped_model_missing","reason":"no model"})"},
    {"Cancelled", R"({"kind":"cancelled"})", R"({"kind":"cancelled"})"},
    {"RuntimeMissing", R"({"kind":"runtime_missing","reason":"ignored"})", R"({"kind":"runtime_missing"})"},
    {"DuplicateIgnoredKeyIsFine", R"({"kind":"succeeded","reason":1,"reason":2})",
     R"({"kind":"succeeded","lowCoverageBucketStudentIds":[]})"},
    {"MissingReason", R"({"kind":"failed"})", "error: missing field `reason` at line 1 column 17"},
    {"MissingKind", R"({"reason":"x"})", "error: missing field `kind`"},
    {"UnknownKind", R"({"kind":"done"})",
     "error: unknown variant `done`, expected one of `succeeded`, `skipped_model_missing`, `cancelled`, "
     "`runtime_missing`, `failed` at line 1 column 15"},
    {"DuplicateKind", R"({"kind":"failed","reason":"x","kind":"failed"})", "error: duplicate field `kind`"},
    {"DuplicateReason", R"({"kind":"failed","reason":"x","reason":"y"})", "error: duplicate field `reason`"},
    {"DuplicateList", R"({"kind":"succeeded","lowCoverageBucketStudentIds":[],"lowCoverageBucketStudentIds":[]})",
     "error: duplicate field `lowCoverageBucketStudentIds`"},
    {"ReasonNotText", R"({"kind":"failed","reason":3})", "error: invalid type: number"},
    {"ListOfNumbers", R"({"kind":"succeeded","lowCoverageBucketStudentIds":[1]})", "error: invalid type: number"},
    {"Null", "null", "error: invalid type: null"},
    {"Array", "[]", "error: invalid type: array"},
    {"Empty", "", "error: "},
    {"TrailingCharacters", R"({"kind":"cancelled"} x)", "error: "},
};
class CullOutcomeJson : public testing::TestWithParam<OutcomeCase> {};
TEST_P(CullOutcomeJson, ReadsStrictlyAndWritesCompact) {
  const auto read = cull_outcome_from_json_text(GetParam().stored);
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // "error: ".
  if (GetParam().expected.rfind("error: ", 0) == 0) {
    ASSERT_FALSE(read);
    // Skips the seven characters of "error: " and compares the rest as a prefix. Cases that hold
    // nothing more leave an empty prefix, which matches every message, so they check only that
    // reading fails and gives a position.
    EXPECT_EQ(read.error().rfind(GetParam().expected.substr(7), 0), 0u) << read.error();
    // Each error must name a line, including those whose expected text in the table stops before
    // it.
    EXPECT_NE(read.error().find(" at line "), std::string::npos) << read.error();
    return;
  }
  ASSERT_TRUE(read) << read.error();
  const auto written = to_json_text(*read);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, GetParam().expected);
}
// GoogleTest needs these names to be unique and made of letters, digits and underscores, so a new
// case's name must be too.
INSTANTIATE_TEST_SUITE_P(Cases, CullOutcomeJson, testing::ValuesIn(k_outcome_cases),
                         [](const auto& info) { return info.param.name; });

TEST(CullOutcomeJson, TextThatIsNotUtf8CannotBeWritten) {
  // The byte C3 opens a two-byte UTF-8 sequence that never ends. It follows the four bytes of "bad
  // ", hence byte 4 in the message, counted from 0.
  const auto written = to_json_text(CullOutcome{CullOutcome::Failed{"bad \xC3"}});
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "invalid UTF-8 in a text at byte 4");
  // An outcome that is not there is written as null instead of failing.
  EXPECT_EQ(*to_json_text(std::optional<CullOutcome>()), "null");
}

TEST(StoredEnums, MatchExactlyAndNameTheirLabel) {
  EXPECT_EQ(*parse_cull_decision("kept"), CullDecision::Kept);
  EXPECT_EQ(*parse_photo_status("exported_for_editor"), PhotoStatus::ExportedForEditor);
  EXPECT_EQ(*parse_bucket_confidence("manual_override"), BucketConfidence::ManualOverride);
  EXPECT_EQ(*parse_engagement_state_kind("finalizing"), EngagementStateKind::Finalizing);
  // Neither case nor trailing space is forgiven, and the message repeats the stored value
  // unchanged, including the space in the next check.
  EXPECT_EQ(parse_cull_decision("Kept").error().message(), "unknown cull_decision value in manifest: Kept");
  EXPECT_EQ(parse_cull_decision("kept ").error().message(), "unknown cull_decision value in manifest: kept ");
  EXPECT_EQ(parse_photo_status("").error().message(), "unknown status value in manifest: ");
  EXPECT_EQ(parse_bucket_confidence("manual").error().message(), "unknown bucket_confidence value in manifest: manual");
  EXPECT_EQ(parse_engagement_state_kind("reopened").error().message(),
            "unknown engagement_state value in manifest: reopened");
  EXPECT_EQ(parse_engagement_state_kind("reopened").error().debug(),
            "InvalidStoredValue { column: \"engagement_state\", value: \"reopened\" }");
  // to_json_text adds the JSON quotes, while to_text below gives the bare label.
  EXPECT_EQ(to_json_text(EngagementStateKind::Finalized), "\"finalized\"");
  EXPECT_EQ(to_text(CameraOffsetStatus::NotUsed), "not_used");
}

TEST(StoredEnums, CullDecisionFromTheInterface) {
  EXPECT_EQ(*cull_decision_from_json(nlohmann::json("undecided")), CullDecision::Undecided);
  // This reader takes a JSON value and its error is a plain string listing the accepted labels,
  // unlike the parse functions above, whose error objects name the column.
  const auto refused = cull_decision_from_json(nlohmann::json("maybe"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "unknown variant `maybe`, expected one of `pending`, `kept`, `rejected`, `undecided`");
}

}  // namespace
