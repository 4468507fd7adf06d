/*
 * Checks that a coverage report asks for a reshoot, with a reason, when a student has no photos.
 */
#include "imaging/culling/policy/coverage.hpp"

#include <gtest/gtest.h>

namespace imaging::culling::policy {
namespace {

TEST(CoverageReport, AStudentWithoutPhotosNeedsAReshoot) {
  const signals::CoverageThresholds thresholds{0.5F, 0.5F, 0.5F, 0.5F, 0.5F};
  EXPECT_EQ(generate_coverage_report({}, thresholds),
            (CoverageReport{"No photos captured for this student", 0, true}));
  // A photo without a face still counts as coverage.
  const std::vector<ScoredPhoto> faceless = {{"p", -std::numeric_limits<float>::infinity(), {}, {}, true}};
  EXPECT_EQ(generate_coverage_report(faceless, thresholds), (CoverageReport{std::nullopt, 1, false}));
}

}  // namespace
}  // namespace imaging::culling::policy
