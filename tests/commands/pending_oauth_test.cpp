// The pending sign-in store: its checks, purging and bound, take and count,
// and a file only its owner can read.
#include "commands/pending_oauth.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "logging/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using commands::pending_oauth::count_at;
using commands::pending_oauth::PendingOAuthEntry;
using commands::pending_oauth::take_at;
using commands::pending_oauth::write_at;
using lf_test::read_file;

// A fixed clock handed to write_at, so expiry does not depend on when the test runs.
constexpr double k_now = 1'700'000'000'000.0;

// The verifier is 9 + 43 = 52 bytes, well inside the limit of 512, so tests using this helper fail
// or pass for other reasons.
PendingOAuthEntry entry(std::string state, double expires_at = k_now + 60'000,
                        std::optional<std::uint32_t> retries = std::nullopt) {
  return {std::move(state), "verifier-" + std::string(43, 'v'), expires_at, retries};
}

class PendingSignIns : public testing::Test {
 protected:
  // A plain nlohmann::json object iterates in key order, so the states come back sorted, whatever
  // order they were written in.
  std::vector<std::string> states() const {
    std::vector<std::string> out;
    const auto stored = nlohmann::json::parse(read_file(file));
    for (const auto& [key, value] : stored.items()) out.push_back(key);
    return out;
  }
  // The order of these three members matters: each path is built from the member above it. The
  // data folder does not exist at the start of a test.
  test_support::TempDir dir;
  fs::path data = dir / "data";
  fs::path file = data / "pending-oauth.json";
};

TEST_F(PendingSignIns, RefusesBadEntriesWithoutTouchingTheFile) {
  struct Case {
    std::string name;
    PendingOAuthEntry entry;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Each row breaks one rule and keeps the other fields acceptable. NaN needs its own row because
  // every ordered comparison with it is false, so a check for "zero or less" would let it through.
  const std::vector<Case> refused = {
      {"EmptyState", {"", "v", k_now, {}}},
      {"StateWithSpace", {"a b", "v", k_now, {}}},
      {"StateNonAscii", {"caf\xc3\xa9", "v", k_now, {}}},
      {"Verifier513", {"s", std::string(513, 'v'), k_now, {}}},
      {"EmptyVerifier", {"s", "", k_now, {}}},
      {"ExpiresZero", {"s", "v", 0, {}}},
      {"ExpiresNegative", {"s", "v", -5, {}}},
      {"ExpiresInfinite", {"s", "v", inf, {}}},
      {"ExpiresNaN", {"s", "v", std::nan(""), {}}},
  };
  for (const auto& c : refused) {
    const auto result = write_at(data, c.entry, k_now);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().code, errors::CommandErrorCode::Internal) << c.name;
    EXPECT_EQ(result.error().message, "Invalid pending sign-in") << c.name;
    EXPECT_FALSE(fs::exists(file)) << c.name;
  }
  // The accepted side of both limits. An expiry of 1 lies long before k_now, so the entry check
  // asks for a positive finite number, not for one in the future.
  EXPECT_TRUE(write_at(data, {"s", std::string(512, 'v'), 1, {}}, k_now)) << "512 bytes, and an expiry of 1";
}

TEST_F(PendingSignIns, WritesAnOwnerOnlyFileInTheSettingsLayout) {
  ::umask(022);
  // Under umask 022 a file created in the ordinary way would get mode 0644, so the 0600 below has
  // to come from the store itself.
  ASSERT_TRUE(write_at(data, entry("st", 1.5, 3), k_now));
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // On disk the keys are sorted, indented by two spaces, with no newline at the end.
  EXPECT_EQ(read_file(file), "{\n  \"st\": {\n    \"expiresAt\": 1.5,\n    \"linkedRetryCount\": 3,\n"
                             "    \"state\": \"st\",\n    \"verifier\": \"verifier-" + std::string(43, 'v') + "\"\n  }\n}");
  // An older file that others could read becomes owner-only at the next write.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_TRUE(write_at(data, entry("other"), k_now));
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(PendingSignIns, KeepsSixteenDroppingTheSoonestToExpireThenTheSmallerState) {
  // Fills the store with s10 to s25, expiring at k_now + 1000 to k_now + 1015. Two-digit numbers
  // keep the text order equal to the numeric order.
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(write_at(data, entry("s" + std::to_string(10 + i), k_now + 1000 + i), k_now));
  ASSERT_TRUE(write_at(data, entry("new", k_now + 5000), k_now));
  auto kept = states();
  EXPECT_EQ(kept.size(), 16u);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), "s10"), 0) << "the soonest to expire goes";

  ASSERT_TRUE(write_at(data, entry("aa", k_now + 1001), k_now));  // ties with s11: "aa" sorts first
  kept = states();
  EXPECT_EQ(std::count(kept.begin(), kept.end(), "aa"), 0);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), "s11"), 1);
  // The write that dropped its own entry still reported success, so a caller learns of the loss
  // just by finding nothing here.
  EXPECT_EQ(take_at(data, "aa").value(), std::nullopt) << "the new entry itself was the one dropped";

  ASSERT_TRUE(write_at(data, entry("s12", k_now + 9000), k_now));
  EXPECT_EQ(count_at(data), 16u) << "replacing a state keeps the count";
}

TEST_F(PendingSignIns, WritesPurgeExpiredAndUndecodableEntriesThatCountStillSees) {
  fs::create_directories(data);
  // One value that is no entry, one that expired at 5, and one that expires far after k_now. The
  // count of 3 shows that counting neither decodes entries nor looks at the clock.
  std::ofstream(file) << R"({"junk":"a string","old":{"state":"old","verifier":"v","expiresAt":5},)"
                      << R"("live":{"state":"live","verifier":"v","expiresAt":1e20}})";
  EXPECT_EQ(count_at(data), 3u);
  // The purge applies to what was already stored, not to the entry being written, so an expiry of
  // 10 survives this write.
  ASSERT_TRUE(write_at(data, entry("fresh", 10), k_now)) << "already expired: stored all the same";
  EXPECT_EQ(states(), (std::vector<std::string>{"fresh", "live"}));
  auto taken = take_at(data, "fresh");
  ASSERT_TRUE(taken);
  EXPECT_EQ(taken.value(), entry("fresh", 10)) << "an expired entry is still taken";
}

TEST_F(PendingSignIns, TakeReturnsOnceAndLeavesTheFileAloneWhenAbsent) {
  EXPECT_EQ(count_at(data), 0u);
  EXPECT_EQ(take_at(data, "none").value(), std::nullopt);
  EXPECT_FALSE(fs::exists(file)) << "neither count nor take creates the file";

  ASSERT_TRUE(write_at(data, entry("a", k_now + 1, 3), k_now));
  ASSERT_TRUE(write_at(data, entry("b"), k_now));
  // The whole text is compared, so a take that finds nothing may not even rewrite the file in
  // another layout.
  const auto before = read_file(file);
  EXPECT_EQ(take_at(data, "zzz").value(), std::nullopt);
  EXPECT_EQ(read_file(file), before);
  EXPECT_EQ(take_at(data, "a").value(), entry("a", k_now + 1, 3));
  EXPECT_EQ(take_at(data, "a").value(), std::nullopt);
  // A missing counter has to stay missing after a trip through the file, not turn into 0.
  EXPECT_EQ(take_at(data, "b").value()->linked_retry_count, std::nullopt);
}

TEST_F(PendingSignIns, ResultsKeepTheDeclaredOrderAndLeaveOutAnAbsentCounter) {
  // Unlike the file, the result sent back is not sorted: verifier comes before expiresAt. The
  // expiry is a double, so 2 is written as 2.0.
  EXPECT_EQ(nlohmann::ordered_json(entry("s", 2)).dump(),
            R"({"state":"s","verifier":"verifier-)" + std::string(43, 'v') + R"(","expiresAt":2.0})");
  // A counter of 0 is a value and is written; just an absent one is left out.
  EXPECT_EQ(nlohmann::ordered_json(entry("s", 2.5, 0)).dump(),
            R"({"state":"s","verifier":"verifier-)" + std::string(43, 'v') + R"(","expiresAt":2.5,"linkedRetryCount":0})");
}

TEST_F(PendingSignIns, AnUnreadableFileIsReplacedAfterAWarning) {
  fs::create_directories(data);
  // This is valid JSON but an array, so the store has to check the shape as well as the syntax.
  std::ofstream(file) << "[1,2]";
  lf_test::LogCapture log;
  ASSERT_TRUE(write_at(data, entry("a"), k_now));
  log.stop();
  EXPECT_EQ(states(), std::vector<std::string>{"a"});
  // Stops the test before events()[0] would read past the end of an empty list.
  ASSERT_FALSE(log.events().empty());
  EXPECT_TRUE(log.events()[0].message.ends_with("ignoring unreadable settings file"));
  // The word occurs both as a key and in the stored value, so this catches an entry copied into
  // the log in either way.
  for (const auto& event : log.events()) EXPECT_EQ(event.message.find("verifier"), std::string::npos);
}

}  // namespace
