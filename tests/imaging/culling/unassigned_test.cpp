/*
 * Checks process_unassigned, which decides photos by whether a face is found in their preview:
 * none gives Rejected with rating -1, one or more gives Undecided without a rating. The fixture's
 * add makes a row with leftovers of an earlier run, write_png supplies the preview painted by
 * photo_with_faces, and e.photo reads the row back. When a preview cannot be read the pass ends
 * with an error, but verdicts already reached stay in the manifest.
 */
#include "imaging/culling/unassigned.hpp"

#include <gtest/gtest.h>

#include "cull_fixture.hpp"
#include "imaging/culling/ml/inference.hpp"
#include "support/test_models.hpp"

namespace imaging::culling {
namespace {

using cache::manifest::CullDecision;

// The test detector sees a face where red is bright; green sets the box
// size (160 gives faces of about 49 pixels, above the 30-pixel minimum).
media::Image photo_with_faces(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& spots) {
  media::Image image{128, 96, 3, std::vector<std::uint8_t>(128 * 96 * 3, 0)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) image.pixels[i + 1] = 160;
  // Each spot is the top left corner of a 4 x 4 patch. There is no bounds check, so x0 may be at
  // most 124 and y0 at most 92; beyond that a patch wraps into the next row or runs past the
  // buffer.
  for (const auto& [x0, y0] : spots)
    for (std::uint32_t y = y0; y < y0 + 4; ++y)
      for (std::uint32_t x = x0; x < x0 + 4; ++x) image.pixels[(static_cast<std::size_t>(y) * 128 + x) * 3] = 255;
  return image;
}

ml::ModelHandle<ml::CenterFaceModel> detector() {
  auto pool = ml::ModelHandle<ml::CenterFaceModel>::pool_sized(1, test_support::test_model("detector.onnx"));
  EXPECT_TRUE(pool) << pool.error().message();
  return std::move(pool).value();
}

// The test framework builds this object anew for each test, so no rows carry over from one test to
// the next.
class UnassignedPass : public testing::Test {
 protected:
  // Writes no preview, so a test can leave a photo without one.
  void add(const std::string& id, const std::string& time) const {
    e.add({id, time, std::nullopt, "unassigned"});
    // What an earlier run may have left behind.
    e.set(id, "cull_score = 2.5, face_signals_json = '{}', xmp_rating = 5");
  }
  cull_test::Engagement e;
  ml::ModelHandle<ml::CenterFaceModel> pool = detector();
};

TEST_F(UnassignedPass, RejectsPhotosWithoutAFaceAndLeavesTheOthersForReview) {
  add("none", "2024-05-01T10:00:00Z");
  add("one", "2024-05-01T10:00:01Z");
  add("three", "2024-05-01T10:00:02Z");
  e.write_png("none", photo_with_faces({}));
  e.write_png("one", photo_with_faces({{40, 20}}));
  e.write_png("three", photo_with_faces({{12, 12}, {60, 44}, {104, 76}}));

  const auto counts = process_unassigned(e.rows(), pool, e.manifest());

  ASSERT_TRUE(counts) << counts.error().message();
  // The counts are of photos, not faces: one rejected, two left undecided, with the photo of three
  // faces counted once.
  EXPECT_EQ(counts.value(), (UnassignedVerdicts{1, 2}));
  const auto none = e.photo("none");
  EXPECT_EQ(none.cull_decision, CullDecision::Rejected);
  EXPECT_EQ(none.xmp_rating, -1);
  for (const char* id : {"one", "three"}) {
    const auto row = e.photo(id);
    EXPECT_EQ(row.cull_decision, CullDecision::Undecided) << id;
    EXPECT_EQ(row.xmp_rating, std::nullopt) << id;
  }
  for (const char* id : {"none", "one", "three"}) {
    const auto row = e.photo(id);
    EXPECT_EQ(row.cull_score, std::nullopt) << id;
    EXPECT_EQ(row.face_signals_json, std::nullopt) << id;
  }
}

TEST_F(UnassignedPass, APreviewThatCannotBeReadEndsThePassWithThePhotosBeforeDecided) {
  for (int k = 1; k <= 5; ++k) {
    const auto id = "u" + std::to_string(k);
    add(id, "2024-05-01T10:00:0" + std::to_string(k) + "Z");
    // The third photo has a row but no preview file, which is what makes the pass fail in the
    // middle.
    if (k != 3) e.write_png(id, photo_with_faces({}));
  }

  const auto counts = process_unassigned(e.rows(), pool, e.manifest());

  ASSERT_FALSE(counts);
  EXPECT_EQ(counts.error().kind(), errors::ImagingErrorKind::ImageCodec);
  EXPECT_EQ(counts.error().message(), "Image I/O error: No such file or directory");
  for (int k = 1; k <= 5; ++k) {
    const auto row = e.photo("u" + std::to_string(k));
    // u1 and u2 are decided. u3 to u5 stay Pending and keep the old score of 2.5, so the pass
    // stops at the failure and does not skip over it to u4.
    EXPECT_EQ(row.cull_decision, k < 3 ? CullDecision::Rejected : CullDecision::Pending) << k;
    EXPECT_EQ(row.cull_score, k < 3 ? std::nullopt : std::optional<double>(2.5)) << k;
  }
}

TEST_F(UnassignedPass, WithoutPhotosDecidesNothing) {
  const auto counts = process_unassigned({}, pool, e.manifest());
  ASSERT_TRUE(counts) << counts.error().message();
  EXPECT_EQ(counts.value(), (UnassignedVerdicts{0, 0}));
}

}  // namespace
}  // namespace imaging::culling
