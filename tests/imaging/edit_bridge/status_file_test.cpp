/*
 * Status file texts are first parsed alone and then applied to a manifest of four photos, where
 * the rejected flags, the events and the log lines are checked. The fixture's apply() writes the
 * text into the engagement's inbox folder and handles it at once, and flags() sums up the photos'
 * state in one short string. Successive calls in a test work on the same manifest, so later
 * expectations build on the flags left by earlier ones.
 */
#include "imaging/edit_bridge/status_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "imaging/edit_bridge/inbox_fixture.hpp"
#include "logging/log_capture.hpp"

namespace imaging::edit_bridge::status_file {
namespace {

using namespace testing_inbox;

// Unknown keys such as extra are accepted, but a missing, repeated or wrongly typed known key is
// refused. The version must fit in 32 bits without a sign, so 4294967296, which is 2^32, is just
// too large.
TEST(ParseStatusFile, AcceptsOnlyTheStrictShape) {
  const struct {
    std::string text;
    std::string expected;  // "v{version}:{stems joined by ,}" or the error
  } cases[] = {
      {R"({"version":1,"rejectedStems":["IMG_0001","b"]})", "v1:IMG_0001,b"},
      {R"( {"rejectedStems":[],"version":2,"extra":{"any":true}} )", "v2:"},
      {R"({"version":1})", "missing field `rejectedStems`"},
      {R"({"rejectedStems":[]})", "missing field `version`"},
      {R"({"version":1,"rejectedStems":[],"rejectedStems":["a"]})", "duplicate key \"rejectedStems\""},
      {R"({"version":-1,"rejectedStems":[]})", "`version` is not an unsigned 32-bit integer"},
      {R"({"version":4294967296,"rejectedStems":[]})", "`version` is not an unsigned 32-bit integer"},
      {R"({"version":1.5,"rejectedStems":[]})", "`version` is not an unsigned 32-bit integer"},
      {R"({"version":1,"rejectedStems":[1]})", "`rejectedStems` holds a value that is not text"},
      {R"([1])", "expected an object"},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_status_file(c.text);
    // Success and failure are both turned into one text, so a single comparison covers each case
    // and a mismatch shows what came instead.
    std::string got;
    if (parsed) {
      got = "v" + std::to_string(parsed.value().version) + ":";
      for (std::size_t i = 0; i < parsed.value().rejected_stems.size(); ++i)
        got += (i ? "," : "") + parsed.value().rejected_stems[i];
    } else {
      got = parsed.error();
    }
    EXPECT_EQ(got, c.expected) << c.text;
  }
  // Text after the closing brace is refused even though the object before it is complete.
  EXPECT_FALSE(parse_status_file(R"({"version":1,"rejectedStems":[]} x)"));
}

class StatusFile : public testing::Test {
 protected:
  // The four rows cover a lower-case name, an edited photo, one without an export name and one
  // with letters beyond ASCII.
  StatusFile() {
    fx_.add({{"p1", "img_0001"}, {"p2", "IMG_0002", "edited"}, {"p3", std::nullopt, "ingested"}, {"p4", "ÉTÉ_1"}});
  }
  // Writes the file and handles it; the error text, or "".
  std::string apply(const std::string& text, const std::string& engagement = "eng-1") {
    const auto path = fx_.folder(engagement) / ".lumenfold-status.json";
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the handler reads a complete
    // file.
    std::ofstream(path, std::ios::binary) << text;
    lib::AppEventSink<lib::Event::BridgeStatusEvent> sink(fx_.app());
    const auto done = handle_status_file(fx_.ctx(), sink, engagement, path);
    return done ? "" : done.error().message();
  }
  // One character for each photo from p1 to p4, with a dash where the flag was never set: "1011"
  // means all but p2 are flagged.
  std::string flags() const {
    std::string out;
    for (const auto* id : {"p1", "p2", "p3", "p4"}) {
      const auto flag = fx_.column("editor_rejected", id);
      out += flag.empty() ? "-" : flag;
    }
    return out;
  }
  std::vector<std::string> counts() const { return fx_.events("bridge-status-event"); }

  InboxFixture fx_;
};

TEST_F(StatusFile, ListedStemsAreFlaggedAndOthersCleared) {
  // Two flags are set beforehand so that both effects show: p2 is not listed and must be cleared,
  // p3 cannot be matched and must be kept.
  fx_.sql("UPDATE photos SET editor_rejected = 1 WHERE id IN ('p2', 'p3');");
  lf_test::LogCapture capture;
  // Case-insensitive on both sides, beyond ASCII too; unknown stems ignored.
  EXPECT_EQ(apply(R"({"version":1,"rejectedStems":["IMG_0001","été_1","nobody"]})"), "");
  EXPECT_EQ(flags(), "1011");  // p3 has no export filename: kept as it was
  // Three flags are set but the count is 2: p3 keeps its old flag without being counted, and the
  // unknown stem adds nothing.
  EXPECT_EQ(counts(), std::vector<std::string>{R"({"engagementId":"eng-1","rejectedCount":2})"});
  const auto updated = fx_.column("updated_at", "p1");

  // The same file again writes nothing and sends the same count.
  EXPECT_EQ(apply(R"({"version":1,"rejectedStems":["IMG_0001","été_1","nobody"]})"), "");
  // The count is sent again, but the row keeps its time because the flag did not change.
  EXPECT_EQ(fx_.column("updated_at", "p1"), updated);
  EXPECT_EQ(counts().back(), R"({"engagementId":"eng-1","rejectedCount":2})");

  // An empty list clears every flag.
  EXPECT_EQ(apply(R"({"version":1,"rejectedStems":[]})"), "");
  // p3 still keeps its flag, as a photo without an export name cannot be reached by any list.
  EXPECT_EQ(flags(), "0010");
  EXPECT_EQ(counts().back(), R"({"engagementId":"eng-1","rejectedCount":0})");
  capture.stop();
  // Two of the three files end with two rejected photos; the empty list ends with none.
  EXPECT_EQ(count_containing(capture.file_lines(), "status file processed: 2 photo(s) now editor-rejected for engagement eng-1"), 2);
}

TEST_F(StatusFile, FilesThatCannotBeAppliedChangeNothing) {
  lf_test::LogCapture capture;
  // Of the four files, the first three are passed over and give no error to the caller. Only the
  // last, whose byte FF can never occur in UTF-8, comes back as an error.
  EXPECT_EQ(apply(R"({"version":2,"rejectedStems":["img_0001"]})"), "");
  EXPECT_EQ(apply(R"({"version":1,"rejectedStems":["img_0001"],"version":1})"), "");
  EXPECT_EQ(apply(R"({"version":1,"rejectedStems":["img_0001"]})", "eng-9"), "");  // no manifest
  EXPECT_EQ(apply("{\"version\":1,\"rejectedStems\":[\"\xff\"]}"), "File I/O error: stream did not contain valid UTF-8");
  capture.stop();
  // Dashes and not zeros: no flag was written at all, not even a cleared one.
  EXPECT_EQ(flags(), "----");
  EXPECT_TRUE(counts().empty());
  // The log names the resolved path, so links in the temporary folder's path have to be resolved
  // here too.
  const auto path = (fs::canonical(fx_.folder()) / ".lumenfold-status.json").string();
  EXPECT_EQ(count_containing(capture.file_lines(), "status file version 2 not supported (expected 1); ignoring "), 1);
  EXPECT_EQ(count_containing(capture.file_lines(), "status file parse failed for "), 1);
  EXPECT_EQ(count_containing(capture.file_lines(), "duplicate key"), 1);
}

}  // namespace
}  // namespace imaging::edit_bridge::status_file
