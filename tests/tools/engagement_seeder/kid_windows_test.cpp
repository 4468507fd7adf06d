// One session window per kid, covering every capture of the kid; windows end
// exclusively, so each ends one second after the kid's last capture.
#include "tools/engagement_seeder/kid_windows.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using corpus::CorpusRow;
using tools::engagement_seeder::compute_kid_windows;

CorpusRow row(const std::string& kid, const std::string& time) { return CorpusRow{"x/y.jpg", kid, false, time, 1, {}}; }

// "student start end" per window.
std::vector<std::string> windows(const std::vector<CorpusRow>& rows) {
  const auto result = compute_kid_windows(rows);
  if (!result) return {result.error()};
  std::vector<std::string> out;
  for (const auto& w : result.value()) {
    EXPECT_EQ(w.latest.empty(), false);
    out.push_back(w.student_id.substr(34) + " " + w.earliest + " " + w.end);
  }
  return out;
}

TEST(KidWindows, SpanEachKidsCapturesAndEndOneSecondLater) {
  EXPECT_EQ(windows({}), std::vector<std::string>{});
  EXPECT_EQ(windows({row("kid_02", "2024-05-01T10:00:05Z"), row("kid_01", "2024-05-01T09:00:00Z"),
                     row("kid_02", "2024-05-01T10:00:01Z"), row("kid_02", "2024-05-01T10:00:03Z"),
                     row("kid_10", "2024-12-31T23:59:59Z")}),
            (std::vector<std::string>{"01 2024-05-01T09:00:00Z 2024-05-01T09:00:01Z",
                                      "02 2024-05-01T10:00:01Z 2024-05-01T10:00:06Z",
                                      "10 2024-12-31T23:59:59Z 2025-01-01T00:00:00Z"}));
}

TEST(KidWindows, KidNamesThatShareANumberShareAWindow) {
  // Ordered by kid name bytes, so kid_01 comes before kid_1; both give the
  // same student, and the application keeps one window per student.
  const auto result = compute_kid_windows({row("kid_1", "2024-05-01T10:00:00Z"), row("kid_01", "2024-05-01T09:00:00Z")});
  ASSERT_TRUE(result);
  ASSERT_EQ(result.value().size(), 2u);
  EXPECT_EQ(result.value()[0].student_id, result.value()[1].student_id);
  EXPECT_EQ(result.value()[0].earliest, "2024-05-01T09:00:00Z");
}

TEST(KidWindows, RefusesABadKidOrCaptureTime) {
  EXPECT_EQ(windows({row("kid_01", "2024-05-01T10:00:00Z"), row("kid_256", "2024-05-01T10:00:00Z")}),
            std::vector<std::string>{"invalid kid_id: kid_256"});
  const auto bad_time = compute_kid_windows({row("kid_01", "yesterday")});
  ASSERT_FALSE(bad_time);
  EXPECT_EQ(bad_time.error().rfind("capture_time yesterday is not an RFC 3339 time", 0), 0u) << bad_time.error();
}

}  // namespace
