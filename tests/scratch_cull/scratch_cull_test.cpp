/*
 * Exercises a cull run from its inputs to its results: picking a scoring profile, loading the face
 * models named by environment variables, printing progress and culling the photos listed in corpus
 * rows. The run tests share a fixture that loads the models and one profile, write generated JPEGs
 * into a temporary folder, pass matching rows to run_scratch_cull, then check the returned photos
 * or the error. Environment variables, the working directory and standard error belong to the
 * whole process, so tests change them through scoped objects or put them back before their
 * assertions.
 */
#include "scratch_cull/scratch_cull.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "imaging/culling/cull_harness_fixture.hpp"
#include "runtime/data_parallel.hpp"
#include "scratch_cull/face_stack.hpp"
#include "scratch_cull/resolve_profile.hpp"
#include "scratch_cull/stderr_progress_emitter.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_models.hpp"

namespace scratch_cull {
namespace {

namespace fs = std::filesystem;
using cull_harness::Face;
using test_support::ScopedEnv;

// The order is shared: entry i pairs with model_file(i) and with messages[i] in the
// missing-variable test, so a reordering here must be made there too.
constexpr const char* k_variables[] = {"CENTERFACE_MODEL_PATH", "FACE_LANDMARKER_MODEL_PATH", "EYE_STATE_MODEL_PATH",
                                       "EXPRESSION_MODEL_PATH"};

std::string model_file(int index) {
  const char* files[] = {"detector.onnx", "landmarker.onnx", "open_closed_eye.onnx", "expression_chosen.onnx"};
  return test_support::test_model(files[index]).string();
}

// The four variables, the first `set` of them naming the test models.
struct ModelEnv {
  // With set = 2 the first two variables name models and the last two get nullopt, which is how
  // the tests produce a "not set" variable rather than an empty one.
  explicit ModelEnv(int set = 4)
      : detector(k_variables[0], set > 0 ? std::optional(model_file(0)) : std::nullopt),
        landmarker(k_variables[1], set > 1 ? std::optional(model_file(1)) : std::nullopt),
        eye_state(k_variables[2], set > 2 ? std::optional(model_file(2)) : std::nullopt),
        expression(k_variables[3], set > 3 ? std::optional(model_file(3)) : std::nullopt) {}
  ScopedEnv detector, landmarker, eye_state, expression;
};

// The capture time is the same for all rows, so rows differ only in path, kid and keep flag.
corpus::CorpusRow corpus_row(std::string new_path, std::string kid, bool keep = false) {
  corpus::CorpusRow row;
  row.new_path = std::move(new_path);
  row.kid_id = std::move(kid);
  row.keep_flag = keep;
  row.capture_time = "2024-01-01T00:00:00Z";
  row.subject_count_max = 1;
  return row;
}

// The new_path includes the kid's folder, which has to exist before the JPEG can be written.
void write_photo(const fs::path& corpus_dir, const std::string& new_path, std::vector<Face> faces) {
  fs::create_directories((corpus_dir / new_path).parent_path());
  cull_harness::write_jpeg(corpus_dir / new_path, cull_harness::photo_with(std::move(faces), 640, 480));
}

TEST(ScratchCullProfile, PresetsByExactNameElseAFile) {
  test_support::TempDir dir;
  const auto file = dir.path() / "mine.toml";
  // The temporary stream is destroyed at the end of the statement, so the file is flushed and
  // closed before resolve_profile reads it.
  std::ofstream(file) << *imaging::culling::signals::preset_text("studio");
  // A file named like a preset in the working directory does not win.
  std::ofstream(dir.path() / "lifestyle") << "not a profile";
  // The working directory is process-wide. It is restored before the first ASSERT, because a
  // failing ASSERT returns from the test at once and would leave later tests inside a deleted
  // folder.
  const auto previous = fs::current_path();
  fs::current_path(dir.path());

  auto preset = resolve_profile("lifestyle");
  auto from_file = resolve_profile(file.string());
  auto other_case = resolve_profile("Studio");
  fs::current_path(previous);

  ASSERT_TRUE(preset) << preset.error();
  EXPECT_EQ(preset->label, "lifestyle (embedded)");
  EXPECT_EQ(preset->profile.name, "lifestyle");
  ASSERT_TRUE(from_file) << from_file.error();
  EXPECT_EQ(from_file->label, file.string());
  EXPECT_EQ(from_file->profile.name, "studio");
  // Preset names match case-sensitively, so "Studio" falls through to being a relative path, and
  // no such file exists in the temporary folder.
  ASSERT_FALSE(other_case);
  EXPECT_EQ(other_case.error(),
            "load profile from path 'Studio': Scoring profile I/O error: Studio: No such file or directory (os error 2)");
}

TEST(ScratchCullFaceStack, FirstMissingVariableNamesItself) {
  const std::string messages[] = {
      "CENTERFACE_MODEL_PATH is not set and dev fixtures not found. Set the env var or run from repo root in debug "
      "mode.",
      "FACE_LANDMARKER_MODEL_PATH is not set and dev fixtures not found.",
      "EYE_STATE_MODEL_PATH is not set and dev fixtures not found.",
      "EXPRESSION_MODEL_PATH is not set and dev fixtures not found.",
  };
  // The loop value is also the index of the first missing variable: with set = 2, entries 0 and 1
  // are present and messages[2] is expected.
  for (int set = 0; set < 4; ++set) {
    ModelEnv env(set);
    auto stack = load_face_stack();
    ASSERT_FALSE(stack) << set;
    EXPECT_EQ(stack.error(), messages[set]);
  }
}

TEST(ScratchCullFaceStack, EmptyVariableCountsAsSetAndFailsTheLoad) {
  ModelEnv env;
  // Overrides the value ModelEnv has just set. An empty string gets past the "not set" check and
  // fails only when the model is loaded.
  ScopedEnv empty_landmarker(k_variables[1], "");
  auto stack = load_face_stack();
  ASSERT_FALSE(stack);
  EXPECT_TRUE(stack.error().starts_with("load FaceLandmarker: Model load failed: ")) << stack.error();

  ScopedEnv missing_expression(k_variables[3], "/no/such/model.onnx");
  // Makes the landmarker valid again, so that the expression model is the only one left that can
  // fail. The scoped objects are destroyed in reverse order, each override before the one it
  // covers.
  ScopedEnv fine_landmarker(k_variables[1], model_file(1));
  auto missing = load_face_stack();
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("load Expression: ")) << missing.error();
}

TEST(ScratchCullFaceStack, OneSessionPerWorker) {
  ModelEnv env;
  auto stack = load_face_stack();
  ASSERT_TRUE(stack) << stack.error();
  // A thread count of 0 still needs one session, for the calling thread.
  const auto workers = std::max<std::size_t>(runtime::data_parallel_threads(), 1);
  EXPECT_EQ(stack->detector.size(), workers);
  EXPECT_EQ(stack->expression.size(), workers);
}

TEST(ScratchCullProgress, LinesOnStandardError) {
  // Only the bucket position 3/5 and the counts 4, 7 and 2 reach the line; the id, the "writing"
  // stage and the last two values are not printed.
  EXPECT_EQ(StderrProgressEmitter::progress_line({"e", 3, 5, "writing", 4, 7, 2, 0, std::nullopt}),
            "  [cull] bucket 3/5 \u2014 kept=4 rejected=7 review=2\n");
  EXPECT_EQ(StderrProgressEmitter::cancelled_line({"e", 2}), "  [cull] cancelled after 2 buckets\n");
}

// Loads the models and the profile afresh for each test. A fatal failure in SetUp makes GoogleTest
// skip the test body, which is why the tests dereference both optionals without checking them.
class ScratchCull : public testing::Test {
 protected:
  void SetUp() override {
    auto loaded = load_face_stack();
    ASSERT_TRUE(loaded) << loaded.error();
    stack_.emplace(std::move(loaded).value());
    auto lifestyle = imaging::culling::signals::load_default_profile("lifestyle");
    ASSERT_TRUE(lifestyle);
    profile_.emplace(std::move(lifestyle).value());
  }

  // Declared first so that the variables are in place before SetUp loads the models and are
  // released after the other members are gone.
  ModelEnv env_;
  test_support::TempDir dir_;
  std::optional<FaceStack> stack_;
  std::optional<imaging::culling::signals::ScoringProfile> profile_;
};

TEST_F(ScratchCull, CullsEachKidAsABucketAndSkipsMissingFiles) {
  const auto corpus_dir = dir_.path();
  write_photo(corpus_dir, "kid_01/photo_001-keep.jpg", {Face::Bright});
  write_photo(corpus_dir, "kid_01/photo_002.jpg", {Face::Dark});
  write_photo(corpus_dir, "kid_02/photo_001.jpg", {Face::Bright, Face::Dark});
  write_photo(corpus_dir, "kid_02/photo_002.jpg", {});
  // Five rows for four files: kid_01/photo_003.jpg is never written, so it must be reported and
  // skipped while its bucket goes on.
  const std::vector<corpus::CorpusRow> rows = {
      corpus_row("kid_01/photo_001-keep.jpg", "kid_01", true), corpus_row("kid_01/photo_002.jpg", "kid_01"),
      corpus_row("kid_01/photo_003.jpg", "kid_01"),            corpus_row("kid_02/photo_001.jpg", "kid_02"),
      corpus_row("kid_02/photo_002.jpg", "kid_02"),
  };

  testing::internal::CaptureStderr();
  auto culled = run_scratch_cull("corpus-scorer-scratch", rows, corpus_dir, *profile_, *stack_);
  // Capturing ends before the first ASSERT, so an early return cannot leave standard error
  // redirected.
  const auto err = test_support::lines_of(testing::internal::GetCapturedStderr());
  ASSERT_TRUE(culled) << culled.error();

  // One line for the missing file, then one for each of the two kids.
  ASSERT_EQ(err.size(), 3u);
  EXPECT_EQ(err[0], "  ! missing corpus file (skipping): " + (corpus_dir / "kid_01/photo_003.jpg").string());
  EXPECT_TRUE(err[1].starts_with("  [cull] bucket 1/2 \u2014 kept=")) << err[1];
  EXPECT_TRUE(err[2].starts_with("  [cull] bucket 2/2 \u2014 kept=")) << err[2];

  ASSERT_EQ(culled->size(), 4u);
  for (const auto& photo : *culled) {
    SCOPED_TRACE(photo.id);
    EXPECT_EQ(photo.engagement_id, "corpus-scorer-scratch");
    EXPECT_EQ(photo.preview_path, (corpus_dir / photo.id).string());
    EXPECT_EQ(photo.staging_path, "/staging/" + photo.id);
    EXPECT_EQ(photo.thumbnail_path, "/thumbnails/" + photo.id);
    // This is not the row's 2024-01-01 time: the run gives the photos a fixed capture time of its
    // own.
    EXPECT_EQ(photo.capture_time, "2026-05-01T10:00:00Z");
    EXPECT_EQ(photo.camera_serial, std::nullopt);
    // The first six characters of the id are the kid's folder, as in "kid_01/photo_002.jpg" giving
    // "kid_01".
    EXPECT_EQ(photo.bucket_student_id, photo.id.substr(0, 6));
    EXPECT_NE(photo.cull_decision, cache::manifest::CullDecision::Pending);
  }
  // The photo without a face gets no score; the faces do.
  for (const auto& photo : *culled) {
    if (photo.id == "kid_02/photo_002.jpg")
      EXPECT_EQ(photo.cull_score, std::nullopt);
    else if (photo.id == "kid_01/photo_001-keep.jpg")
      EXPECT_TRUE(photo.cull_score.has_value());
  }
}

// A run whose rows all lack files succeeds with an empty result. Comparing the whole captured text
// also proves that no bucket line was printed.
TEST_F(ScratchCull, NoFileAtAllCullsNothing) {
  testing::internal::CaptureStderr();
  auto culled = run_scratch_cull("threshold-tuner-scratch", {corpus_row("kid_01/gone.jpg", "kid_01")}, dir_.path(),
                                 *profile_, *stack_);
  const auto err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(culled) << culled.error();
  EXPECT_TRUE(culled->empty());
  EXPECT_EQ(err, "  ! missing corpus file (skipping): " + (dir_.path() / "kid_01/gone.jpg").string() + "\n");
}

// The path serves as the photo id, so it must be unique across kids too. The file exists, so both
// rows get past the missing-file check and the second one reaches the database constraint.
TEST_F(ScratchCull, DuplicatePathFailsAtTheSecondInsert) {
  write_photo(dir_.path(), "kid_01/photo_001.jpg", {Face::Bright});
  const std::vector<corpus::CorpusRow> rows = {corpus_row("kid_01/photo_001.jpg", "kid_01"),
                                               corpus_row("kid_01/photo_001.jpg", "kid_02")};
  auto culled = run_scratch_cull("corpus-scorer-scratch", rows, dir_.path(), *profile_, *stack_);
  ASSERT_FALSE(culled);
  EXPECT_TRUE(culled.error().starts_with("insert_photo 'kid_01/photo_001.jpg': ")) << culled.error();
  EXPECT_NE(culled.error().find("UNIQUE constraint failed"), std::string::npos) << culled.error();
}

}  // namespace
}  // namespace scratch_cull
