/*
 * Checks the cache of mobile session windows and the fetch time kept beside it in the engagement
 * state row. Windows are written by upsert, keyed by engagement, student and start text, and read
 * back as an ordered list for one engagement. Stamping a fetch goes to the other table, where it
 * creates the row if needed and otherwise leaves everything but the stamp and updated_at alone.
 */
#include "cache/manifest/mobile_sessions.hpp"

#include <gtest/gtest.h>

#include "cache/manifest/editor_fields.hpp"
#include "cache/manifest/engagement_state.hpp"
#include "cache/manifest/record_fixture.hpp"

namespace {

using namespace cache::manifest;
using test_support::ManifestRecords;

class MobileSessions : public ManifestRecords {
 protected:
  // Builds a row that varies only in its three key fields; the other values are fixed and
  // non-null, so that a later overwrite with null can be seen.
  static NewMobileSessionRow window(std::string engagement, std::string student, std::string start) {
    return {std::move(engagement), std::move(student), std::move(start), "end", std::string("SN1"), 1.5,
            std::string("off-1"), "fetched-1"};
  }
  // Flattens each row to "student@start", e.g. "A@t0", so that one comparison covers both content
  // and order.
  std::vector<std::string> keys(const std::string& engagement) const {
    std::vector<std::string> out;
    const auto rows = mobile_sessions::list_mobile_sessions(m(), engagement);
    for (const auto& row : *rows) out.push_back(row.student_id + "@" + row.window_start);
    return out;
  }
};

TEST_F(MobileSessions, ListingIsPerEngagementByStudentThenStart) {
  EXPECT_TRUE(mobile_sessions::list_mobile_sessions(m(), "eng-1")->empty());
  // Inserted as B 09:00, A 11:00, A 10:00. Neither insertion order nor plain time order gives the
  // expected A 10:00, A 11:00, B 09:00, so only sorting by student first can pass.
  for (const auto& [student, start] : std::vector<std::pair<std::string, std::string>>{
           {"B", "2024-05-01T09:00:00Z"}, {"A", "2024-05-01T11:00:00Z"}, {"A", "2024-05-01T10:00:00Z"}})
    ASSERT_TRUE(mobile_sessions::upsert_mobile_session(m(), window("eng-1", student, start)));
  ASSERT_TRUE(mobile_sessions::upsert_mobile_session(m(), window("eng-2", "A", "2024-05-01T08:00:00Z")));
  EXPECT_EQ(keys("eng-1"),
            (std::vector<std::string>{"A@2024-05-01T10:00:00Z", "A@2024-05-01T11:00:00Z", "B@2024-05-01T09:00:00Z"}));
}

TEST_F(MobileSessions, AnUpsertOfTheSameWindowReplacesEverythingButTheKeyNullsIncluded) {
  ASSERT_TRUE(mobile_sessions::upsert_mobile_session(m(), window("eng-1", "A", "t0")));
  // The two nullopt values replace "SN1" and "off-1" from the first write. An upsert that kept old
  // values where the new ones are null would fail here.
  const NewMobileSessionRow refreshed{"eng-1", "A", "t0", "end-2", std::nullopt, -3.25, std::nullopt, "fetched-2"};
  ASSERT_TRUE(mobile_sessions::upsert_mobile_session(m(), refreshed));
  ASSERT_TRUE(
      mobile_sessions::upsert_mobile_session(m(), window("eng-1", "A", "t0 ")));  // another text is another window
  const auto rows = *mobile_sessions::list_mobile_sessions(m(), "eng-1");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0],
            (MobileSessionCacheRow{"eng-1", "A", "t0", "end-2", std::nullopt, -3.25, std::nullopt, "fetched-2"}));
  EXPECT_EQ(rows[1].window_start, "t0 ");
}

TEST_F(MobileSessions, AnUndecodableWindowFailsTheWholeListing) {
  ASSERT_TRUE(mobile_sessions::upsert_mobile_session(m(), window("eng-1", "A", "t0")));
  ASSERT_TRUE(mobile_sessions::upsert_mobile_session(m(), window("eng-1", "B", "t0")));
  // SQLite column types are not strict by default, so the text 'x' is stored as text even in a
  // numeric column. The index in the error counts from zero: 5 is the sixth column. The good row
  // of student A is not returned either.
  test_support::execute_sql(path(),
                            "UPDATE mobile_sessions_cache SET camera_offset_seconds = 'x' WHERE student_id = 'B';");
  EXPECT_EQ(mobile_sessions::list_mobile_sessions(m(), "eng-1").error().message(),
            "SQLite error: Invalid column type Text at index: 5, name: camera_offset_seconds");
}

TEST_F(MobileSessions, StampingTheFetchCreatesTheStateRowWhenMissing) {
  const base::time_fmt::Instant fetched{1700000000, 0};
  ASSERT_TRUE(mobile_sessions::update_last_mobile_session_fetch(m(), "eng-1", fetched));
  const auto created = **engagement_state::get_engagement_state(m(), "eng-1");
  EXPECT_EQ(created.state, EngagementStateKind::Collecting);
  EXPECT_EQ(created.recovery_attempts, 0);
  EXPECT_EQ(created.publish_recovery_attempts, 0);
  EXPECT_EQ(created.last_mobile_session_fetch_at, "2023-11-14T22:13:20+00:00");

  ASSERT_TRUE(engagement_state::update_engagement_state(m(), "eng-1", EngagementStateKind::Finalizing, fetched));
  ASSERT_TRUE(editor_fields::set_engagement_gallery_id(m(), "eng-1", "gal"));
  // Takes the whole row, then changes just the two fields a stamp may touch, so the comparison at
  // the end catches any other column being reset.
  auto expected = **engagement_state::get_engagement_state(m(), "eng-1");
  ASSERT_TRUE(mobile_sessions::update_last_mobile_session_fetch(m(), "eng-1", base::time_fmt::Instant{1800000000, 0}));
  const auto stamped = **engagement_state::get_engagement_state(m(), "eng-1");
  expected.last_mobile_session_fetch_at = "2027-01-15T08:00:00+00:00";
  // Copied from the result because it depends on the clock.
  expected.updated_at = stamped.updated_at;
  EXPECT_EQ(stamped, expected);
}

}  // namespace
