/*
 * Runs the bucketing pass on a real manifest filled by the Engagement fixture and checks which
 * student each photo ends up with, what the summary counts and which progress events reach the
 * sink. A photo's capture time is shifted by its camera body's offset, then looked up in that
 * body's cached windows. The table covers this matching one photo at a time. Later tests cover the
 * offset arithmetic alone, passes over several photos, failures part way, and the progress tracker
 * with a hand-fed clock.
 */
#include "imaging/bucketing/pass.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "errors/command_error.hpp"
#include "imaging/bucketing/engagement_fixture.hpp"
#include "logging/log_capture.hpp"

namespace {

using bucketing_test::Engagement;
using bucketing_test::Photo;
using bucketing_test::RecordingSink;
using bucketing_test::Window;
using imaging::bucketing::BucketingSummary;
using imaging::bucketing::run_bucketing_pass;

// One photo against some cached windows, and where it ends up.
struct MatchCase {
  std::string name;
  // The values are student, start, end, then optionally body and offset in seconds. An empty list
  // means that nothing is cached for the engagement.
  std::vector<Window> windows;
  Photo photo;
  // A text that starts with "high" also tells the test to expect one high assignment in the
  // summary.
  std::string expected;  // Engagement::bucket_of
};

// Ends at the "T" so that a clock time can be appended. It must stay above the table, which uses
// it during start-up.
const std::string k_day = "2024-05-01T";

// The narrow windows pin exact results. For NegativeHalfRoundsDown, -62.5 ms becomes -63 ms and
// 10:00:00 becomes 09:59:59.937, the one millisecond the window covers; -62 ms would give .938,
// its excluded end. In OwnBodyOnly the shifted time 10:00:10 lies in all three windows, so the
// body alone decides. An offset of 3e11 s is roughly 9,500 years, which carries 2024 past the year
// 9999 though the number still fits in 64-bit milliseconds.
const std::vector<MatchCase> k_match_cases = {
    // Start inclusive, end exclusive, to the nanosecond.
    {"StartIsInside",
     {{"s-a", k_day + "10:00:00.000000001Z", k_day + "10:05:00Z"}},
     {"p", k_day + "10:00:00.000000001Z"},
     "high s-a"},
    {"ANanosecondBeforeStartIsOutside",
     {{"s-a", k_day + "10:00:00.000000001Z", k_day + "10:05:00Z"}},
     {"p", k_day + "10:00:00Z"},
     "unassigned"},
    {"ANanosecondBeforeEndIsInside",
     {{"s-a", k_day + "09:00:00Z", k_day + "10:00:00.5Z"}},
     {"p", k_day + "10:00:00.499999999Z"},
     "high s-a"},
    {"EndIsOutside", {{"s-a", k_day + "09:00:00Z", k_day + "10:00:00.5Z"}}, {"p", k_day + "10:00:00.5Z"}, "unassigned"},
    // A window stated in another zone is the same instant.
    {"OffsetsOfTheWindowTextCount",
     {{"s-a", "2024-05-01T12:00:00+02:00", "2024-05-01T12:01:00+02:00"}},
     {"p", k_day + "10:00:30Z"},
     "high s-a"},
    // 0.0625 s is 62.5 ms, which rounds away from zero to 63 ms.
    {"HalfAMillisecondRoundsUp",
     {{"s-a", k_day + "10:00:00.063Z", k_day + "10:01:00Z", "cam", 0.0625}},
     {"p", k_day + "10:00:00Z", "cam"},
     "high s-a"},
    {"RoundedNotTruncatedNotCeiled",
     {{"s-a", k_day + "10:00:00.064Z", k_day + "10:01:00Z", "cam", 0.0625}},
     {"p", k_day + "10:00:00Z", "cam"},
     "unassigned"},
    {"NegativeHalfRoundsDown",
     {{"s-a", k_day + "09:59:59.937Z", k_day + "09:59:59.938Z", "cam", -0.0625}},
     {"p", k_day + "10:00:00Z", "cam"},
     "high s-a"},
    // The photo's own body: its offset and only its windows.
    {"OwnBodyOnly",
     {{"s-a", k_day + "10:00:10Z", k_day + "10:01:00Z", "cam-A", 10},
      {"s-b", k_day + "10:00:00Z", k_day + "10:01:00Z", "cam-B", 0},
      {"s-c", k_day + "10:00:00Z", k_day + "10:01:00Z"}},
     {"p", k_day + "10:00:00Z", "cam-A"},
     "high s-a"},
    // No body on the photo, one body known: that body, corrected.
    {"TheOneKnownBodyIsAssumed",
     {{"s-a", k_day + "10:00:10Z", k_day + "10:01:00Z", "cam-A", 10}, {"s-c", k_day + "10:00:00Z", k_day + "10:00:05Z"}},
     {"p", k_day + "10:00:00Z"},
     "high s-a"},
    // Two bodies known: uncorrected, against windows without a body only.
    {"TwoKnownBodiesLeaveThePhotoWithoutOne",
     {{"s-a", k_day + "10:00:10Z", k_day + "10:01:00Z", "cam-A", 10},
      {"s-b", k_day + "10:00:10Z", k_day + "10:01:00Z", "cam-B", 10},
      {"s-c", k_day + "10:00:00Z", k_day + "10:00:05Z"}},
     {"p", k_day + "10:00:00Z"},
     "high s-c"},
    {"ABodyWithoutWindowsMatchesNothing",
     {{"s-a", k_day + "09:00:00Z", k_day + "11:00:00Z", "cam-A", 0}, {"s-c", k_day + "09:00:00Z", k_day + "11:00:00Z"}},
     {"p", k_day + "10:00:00Z", "cam-Z"},
     "unassigned"},
    {"OverlappingWindowsOfOneStudentAreNoOverlap",
     {{"s-a", k_day + "09:00:00Z", k_day + "10:30:00Z", "cam"}, {"s-a", k_day + "09:30:00Z", k_day + "11:00:00Z", "cam"}},
     {"p", k_day + "10:00:00Z", "cam"},
     "high s-a"},
    {"AnotherBodysStudentIsIgnored",
     {{"s-a", k_day + "09:00:00Z", k_day + "11:00:00Z", "cam-X"}, {"s-b", k_day + "09:00:00Z", k_day + "11:00:00Z", "cam-Y"}},
     {"p", k_day + "10:00:00Z", "cam-X"},
     "high s-a"},
    {"AnEmptyCaptureTimeIsUnassigned", {{"s-a", "0000-01-01T00:00:00Z", "9999-12-31T23:59:59Z"}}, {"p", ""}, "unassigned"},
    {"AMalformedCaptureTimeIsUnassigned",
     {{"s-a", "0000-01-01T00:00:00Z", "9999-12-31T23:59:59Z"}},
     {"p", "2024-05-01 10:00"},
     "unassigned"},
    // Corrected past the years RFC 3339 can write: no match is attempted.
    {"AHugeOffsetIsUnassigned",
     {{"s-a", "0000-01-01T00:00:00Z", "9999-12-31T23:59:59.999999999Z", "cam", 1e300}},
     {"p", k_day + "10:00:00Z", "cam"},
     "unassigned"},
    {"AHugeNegativeOffsetIsUnassigned",
     {{"s-a", "0000-01-01T00:00:00Z", "9999-12-31T23:59:59.999999999Z", "cam", -1e300}},
     {"p", k_day + "10:00:00Z", "cam"},
     "unassigned"},
    {"AnOffsetIntoTheYear10000IsUnassigned",
     {{"s-a", "0000-01-01T00:00:00Z", "9999-12-31T23:59:59.999999999Z", "cam", 3e11}},
     {"p", k_day + "10:00:00Z", "cam"},
     "unassigned"},
    // A photo that was high and now matches nothing loses its student.
    {"AStudentNoLongerMatchedIsCleared", {}, {"p", k_day + "10:00:00Z"}, "unassigned"},
};

// Keeps failure output to the case name, since the struct holds nested vectors that would print at
// length.
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class BucketingPassMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(BucketingPassMatch, PutsThePhotoWhereItsCorrectedTimeFalls) {
  const auto& c = GetParam();
  Engagement engagement;
  for (const auto& w : c.windows) engagement.add(w);
  engagement.add(c.photo);
  // The photo starts out assigned to a student that no window names. A pass that skipped the write
  // would leave "high stale" and fail every case, including those that expect "unassigned".
  ASSERT_TRUE(cache::manifest::buckets::update_bucket_assignment(engagement.manifest(), "p", std::string("stale"),
                                                                 cache::manifest::BucketConfidence::High));
  RecordingSink sink;
  // An empty id list means the whole engagement rather than no photos.
  const auto summary = run_bucketing_pass(engagement.manifest(), engagement.id(), {}, sink);
  ASSERT_TRUE(summary) << summary.error().message();
  EXPECT_EQ(engagement.bucket_of("p"), c.expected);
  // Unmatched photos and those with an unusable capture time still count as processed; they are
  // not errors.
  EXPECT_EQ(summary.value().photos_processed, 1u);
  EXPECT_EQ(summary.value().photos_assigned_high, c.expected.starts_with("high") ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BucketingPassMatch, testing::ValuesIn(k_match_cases),
                         [](const auto& info) { return info.param.name; });

// 0.0625 is 1/16 and exact in binary, so 62.5 ms is a true tie and not a value that happens to
// fall on one side. The outcome for 0.0624, 62.4 ms, shows that ordinary values go to the nearest
// millisecond.
TEST(BucketingPassOffset, RoundsHalvesAwayFromZeroAndSaturates) {
  using imaging::bucketing::offset_to_millis;
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  EXPECT_EQ(offset_to_millis(0.0625), 63);
  EXPECT_EQ(offset_to_millis(-0.0625), -63);
  EXPECT_EQ(offset_to_millis(0.0624), 62);
  EXPECT_EQ(offset_to_millis(3), 3000);
  // NaN yields no correction instead of an arbitrary integer; converting it straight to an integer
  // is undefined in C++.
  EXPECT_EQ(offset_to_millis(std::nan("")), 0);
  // Values beyond the 64-bit range stop at its limits. The corrected instant then falls outside
  // the writable years, so such a photo is left unassigned.
  EXPECT_EQ(offset_to_millis(1e300), max);
  EXPECT_EQ(offset_to_millis(-1e300), min);
  EXPECT_EQ(offset_to_millis(std::numeric_limits<double>::infinity()), max);
  EXPECT_EQ(offset_to_millis(-std::numeric_limits<double>::infinity()), min);
  // 2^63 ms does not fit; -2^63 does.
  EXPECT_EQ(offset_to_millis(9'223'372'036'854'775.808), max);
  EXPECT_EQ(offset_to_millis(-9'223'372'036'854'775.808), min);
}

// The result is empty as soon as one millisecond crosses either end of the years 0000 to 9999. In
// the borrowing case 10.5 s minus 0.7 s is 9.8 s: 500,000,000 minus 700,000,000 ns is negative, so
// one second is taken and 800,000,000 ns remain.
TEST(BucketingPassOffset, CorrectedInstantsStayWithinTheWritableYears) {
  using base::time_fmt::Instant;
  using imaging::bucketing::corrected_instant;
  const Instant first = base::time_fmt::parse_rfc3339("0000-01-01T00:00:00Z").value();
  const Instant last = base::time_fmt::parse_rfc3339("9999-12-31T23:59:59.999999999Z").value();
  EXPECT_EQ(corrected_instant(first, 0), first);
  EXPECT_EQ(corrected_instant(first, -1), std::nullopt);
  EXPECT_EQ(corrected_instant(last, 0), last);
  EXPECT_EQ(corrected_instant(last, 1), std::nullopt);
  // Borrowing across the second keeps the nanoseconds in range.
  EXPECT_EQ(corrected_instant(Instant{10, 500'000'000}, -700), (Instant{9, 800'000'000}));
  // This is the value offset_to_millis returns for minus infinity. It has no positive counterpart
  // in 64 bits, so code that negates it to split off the seconds would overflow.
  EXPECT_EQ(corrected_instant(Instant{0, 0}, std::numeric_limits<std::int64_t>::min()), std::nullopt);
}

// Five photos take five different ways through one pass, so a count that lands in the wrong field
// shows up.
TEST(BucketingPass, CountsEachOutcomeAndLeavesOverridesAndPublishedPhotosAlone) {
  Engagement engagement;
  engagement.add(Window{"s-a", k_day + "10:00:00Z", k_day + "11:00:00Z", "cam"});
  // Shares 10:30 to 11:00 with the other student's window on the same body. The photo at 10:40
  // therefore has two candidates, while the one at 10:10 has just s-a.
  engagement.add(Window{"s-b", k_day + "10:30:00Z", k_day + "11:00:00Z", "cam"});
  engagement.add(Photo{"high", k_day + "10:10:00Z", "cam"});
  engagement.add(Photo{"overlap", k_day + "10:40:00Z", "cam"});
  engagement.add(Photo{"none", k_day + "12:00:00Z", "cam"});
  engagement.add(Photo{"manual", k_day + "10:10:00Z", "cam"});
  engagement.add(Photo{"published", k_day + "10:10:00Z", "cam"});
  // Passing no student still marks the photo as a manual override, which the pass must respect
  // even though a window would match it.
  ASSERT_TRUE(cache::manifest::buckets::manual_rebucket_photo(engagement.manifest(), "manual", std::nullopt));
  // A gallery id is what makes a photo count as published.
  engagement.sql("UPDATE photos SET gallery_photo_id = 'g-1' WHERE id = 'published'");
  // Read before the pass, so that equality afterwards proves the row was not rewritten, not even
  // with the same values.
  const std::string manual_updated = engagement.photo("manual").updated_at;

  lf_test::LogCapture log;
  RecordingSink sink;
  const auto summary = run_bucketing_pass(engagement.manifest(), engagement.id(), {}, sink);
  log.stop();
  ASSERT_TRUE(summary) << summary.error().message();
  // Processed 4, high 1, unassigned 2, overlap 1, manual 1. The published photo is not counted at
  // all. The overlap is a subset of the unassigned, so the 4 are made up of 1 high, 2 unassigned
  // and 1 skipped.
  EXPECT_EQ(summary.value(), (BucketingSummary{4, 1, 2, 1, 1}));
  EXPECT_EQ(engagement.bucket_of("high"), "high s-a");
  EXPECT_EQ(engagement.bucket_of("overlap"), "unassigned");
  EXPECT_EQ(engagement.bucket_of("none"), "unassigned");
  EXPECT_EQ(engagement.bucket_of("manual"), "manual_override");
  EXPECT_EQ(engagement.photo("manual").updated_at, manual_updated);
  // "none" means that no bucket was ever written, which is different from "unassigned", the result
  // of a pass that found no single student.
  EXPECT_EQ(engagement.bucket_of("published"), "none");

  int overlap_warnings = 0;
  for (const auto& e : log.events())
    if (e.level == 4 && e.message.find("photo overlap → unassigned: overlapping session windows on same body "
                                       "[capture_time=2024-05-01T10:40:00Z, camera_offset_id=Some(\"cam\")] — fix "
                                       "session overlap on mobile") != std::string::npos)
      ++overlap_warnings;
  // Exactly one: the photo that matched no window must not be reported as an overlap, nor the
  // overlapping one twice.
  EXPECT_EQ(overlap_warnings, 1);
}

TEST(BucketingPass, ListedIdsAreLookedUpInOrderAndUnknownOnesDropped) {
  Engagement engagement;
  engagement.add(Window{"s-a", k_day + "10:00:00Z", k_day + "11:00:00Z"});
  engagement.add(Photo{"p1", k_day + "10:10:00Z"});
  engagement.add(Photo{"p2", k_day + "10:20:00Z"});
  RecordingSink sink;
  // The repeated id is looked up and counted twice, while "ghost" has no row and leaves no trace
  // in the counts, so the summary says 2 processed and 2 high.
  const auto summary = run_bucketing_pass(engagement.manifest(), engagement.id(), {"p2", "ghost", "p2"}, sink);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary.value(), (BucketingSummary{2, 2, 0, 0, 0}));
  EXPECT_EQ(engagement.bucket_of("p1"), "none");  // not listed
  EXPECT_EQ(engagement.bucket_of("p2"), "high s-a");
}

// A photo that a pass left unassigned has been bucketed too, so it must not come back as pending;
// the same goes for a manual override.
TEST(BucketingPass, NeverBucketedPhotosAreThoseNoPassHasWrittenAndNotPublished) {
  Engagement engagement;
  engagement.add(Window{"s-a", k_day + "10:00:00Z", k_day + "11:00:00Z"});
  engagement.add(Photo{"bucketed", k_day + "10:10:00Z"});
  engagement.add(Photo{"unassigned", k_day + "12:00:00Z"});
  engagement.add(Photo{"manual", k_day + "10:20:00Z"});
  RecordingSink sink;
  ASSERT_TRUE(run_bucketing_pass(engagement.manifest(), engagement.id(), {}, sink));
  ASSERT_TRUE(cache::manifest::buckets::manual_rebucket_photo(engagement.manifest(), "manual", std::nullopt));
  // Added after the pass, so it has no bucket yet. It goes in before "earlier", which shows that
  // the result does not follow the order of insertion.
  engagement.add(Photo{"later", k_day + "10:50:00Z"});
  engagement.add(Photo{"earlier", k_day + "10:05:00Z"});
  engagement.add(Photo{"published", k_day + "10:06:00Z"});
  engagement.sql("UPDATE photos SET gallery_photo_id = 'g-1' WHERE id = 'published'");

  const auto pending = imaging::bucketing::never_bucketed_photo_ids(engagement.manifest(), engagement.id());
  ASSERT_TRUE(pending) << pending.error().message();
  EXPECT_EQ(pending.value(), (std::vector<std::string>{"earlier", "later"}));
}

// The first window is valid and covers the photo. If windows were parsed while photos were being
// written, the photo could already be assigned by the time the bad one was met.
TEST(BucketingPass, ABadWindowFailsBeforeAnyPhotoIsWritten) {
  // Both tuples must deduce to the same type for the braced list to compile, hence the explicit
  // std::string around the plain literals.
  for (const auto& [start, end, message] :
       {std::tuple{std::string("2024-05-01 nine"), k_day + "10:00:00Z",
                   "RAW metadata extraction failed: invalid window_start '2024-05-01 nine': "},
        std::tuple{k_day + "09:00:00Z", std::string("later"), "RAW metadata extraction failed: invalid window_end 'later': "}}) {
    Engagement engagement;
    engagement.add(Window{"s-a", k_day + "08:00:00Z", k_day + "11:00:00Z"});
    engagement.add(Window{"s-b", start, end});
    engagement.add(Photo{"p", k_day + "10:10:00Z"});
    RecordingSink sink;
    const auto summary = run_bucketing_pass(engagement.manifest(), engagement.id(), {}, sink);
    ASSERT_FALSE(summary);
    // Compared as a prefix, because the time parser's own explanation follows the colon.
    EXPECT_TRUE(summary.error().message().starts_with(message)) << summary.error().message();
    EXPECT_EQ(errors::to_command_error(summary.error()).code, errors::CommandErrorCode::ImageDecodeFailed);
    EXPECT_EQ(engagement.bucket_of("p"), "none");
    EXPECT_TRUE(sink.events().empty());
  }
}

TEST(BucketingPass, NoPhotosGiveZerosAndNoEvent) {
  Engagement engagement;
  engagement.add(Photo{"published", k_day + "10:10:00Z"});
  // With the single photo published, the pass has nothing to work on, the same as for an
  // engagement without photos.
  engagement.sql("UPDATE photos SET gallery_photo_id = 'g-1'");
  RecordingSink sink;
  const auto summary = run_bucketing_pass(engagement.manifest(), engagement.id(), {}, sink);
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary.value(), BucketingSummary{});
  EXPECT_TRUE(sink.events().empty());
}

TEST(BucketingPass, ReportsAtLeastEveryHundredPhotosAndTheEnd) {
  Engagement engagement;
  // No windows are added, since progress counts visited photos whatever their outcome.
  for (int i = 0; i < 250; ++i) engagement.add(Photo{"p" + std::to_string(i), k_day + "10:00:00Z"});
  RecordingSink sink;
  ASSERT_TRUE(run_bucketing_pass(engagement.manifest(), engagement.id(), {}, sink));
  // A quick pass reports 100, 200 and 250; a slow one may add reports
  // after half a second, never leaving more than 100 photos unreported.
  const auto events = sink.events();
  ASSERT_GE(events.size(), 3u);
  std::uint64_t last = 0;
  for (const auto& e : events) {
    EXPECT_EQ(e.engagement_id, "eng-1");
    EXPECT_EQ(e.total, 250u);
    // Strictly rising counts also rule out a second event for the last photo.
    EXPECT_GT(e.current, last);
    // The first event is measured from zero, so it too may come no later than photo 100.
    EXPECT_LE(e.current - last, 100u);
    last = e.current;
  }
  EXPECT_EQ(last, 250u);
}

TEST(BucketingPass, AFailedWriteStopsThePassAndKeepsWhatWasWritten) {
  Engagement engagement;
  engagement.add(Window{"s-a", k_day + "10:00:00Z", k_day + "11:00:00Z"});
  engagement.add(Photo{"p1", k_day + "10:10:00Z"});
  engagement.add(Photo{"p2", k_day + "10:20:00Z"});
  engagement.add(Photo{"p3", k_day + "10:30:00Z"});
  // SQLite's ABORT undoes the failing statement and nothing before it. The write for p1 survives
  // because the pass does not wrap its photos in one transaction.
  engagement.sql("CREATE TRIGGER refuse BEFORE UPDATE ON photos WHEN OLD.id = 'p2' BEGIN SELECT RAISE(ABORT, 'no'); END");
  RecordingSink sink;
  const auto summary = run_bucketing_pass(engagement.manifest(), engagement.id(), {}, sink);
  ASSERT_FALSE(summary);
  EXPECT_EQ(errors::to_command_error(summary.error()).code, errors::CommandErrorCode::ManifestUnavailable);
  EXPECT_EQ(engagement.bucket_of("p1"), "high s-a");
  // The pass ends at p2's error and doesn't go on to later photos, so p3 has never been written.
  EXPECT_EQ(engagement.bucket_of("p3"), "none");
  EXPECT_TRUE(sink.events().empty());  // no final event after a failure
}

TEST(BucketingProgress, ReportsEveryHundredPhotos) {
  using Clock = imaging::bucketing::progress::ProgressTracker::Clock;
  RecordingSink sink;
  // A made-up start time that is passed in again on every call. No time goes by, which leaves the
  // count as the sole reason to report.
  const auto t0 = Clock::time_point{};
  imaging::bucketing::progress::ProgressTracker tracker(sink, "e", 250, t0);
  std::vector<std::uint64_t> sent;
  for (std::uint64_t i = 0; i < 250; ++i)
    if (tracker.due(i, t0)) {
      // Sending records the count and time that later checks measure from, so after 100 the next
      // report is due at 200. The remaining 50 photos don't reach the step, and the closing event
      // is left to the pass.
      tracker.send(i, t0);
      sent.push_back(i);
    }
  EXPECT_EQ(sent, (std::vector<std::uint64_t>{100, 200}));
}

// Time alone is not enough: half a second must have passed and at least one photo must have been
// visited since the last report.
TEST(BucketingProgress, ReportsAfterHalfASecondWhenSomethingMoved) {
  using Clock = imaging::bucketing::progress::ProgressTracker::Clock;
  RecordingSink sink;
  const auto t0 = Clock::time_point{};
  imaging::bucketing::progress::ProgressTracker tracker(sink, "e", 10, t0);
  EXPECT_FALSE(tracker.due(0, t0 + std::chrono::seconds(5)));  // nothing visited yet
  EXPECT_FALSE(tracker.due(3, t0 + std::chrono::milliseconds(499)));
  EXPECT_TRUE(tracker.due(3, t0 + std::chrono::milliseconds(500)));
  tracker.send(3, t0 + std::chrono::milliseconds(500));
  EXPECT_FALSE(tracker.due(3, t0 + std::chrono::seconds(5)));  // no new photo since
  // One more photo, and exactly 500 ms after the report sent at 500 ms, so the limit itself counts
  // as due.
  EXPECT_TRUE(tracker.due(4, t0 + std::chrono::milliseconds(1000)));
  // Asking whether a report is due sends nothing; the one event comes from the explicit send.
  EXPECT_EQ(sink.events(), (std::vector<imaging::bucketing::BucketProgressEvent>{{"e", 3, 10}}));
}

}  // namespace
