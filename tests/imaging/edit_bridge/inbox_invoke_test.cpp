// The edit bridge's round trip through the headless harness, the editor
// played by editor_standin: the configuration is synced, the kept photos
// sent, the editor imports them (with their ratings), writes its edits
// slowly in three formats and a status file, and the watcher brings them
// back.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "cache/manifest/manifest.hpp"
#include "cache/manifest/photos.hpp"
#include "support/manifest_fixtures.hpp"
#include "support/shell_run.hpp"
#include "support/temp_dir.hpp"
#include "support/work_budget.hpp"

namespace {

namespace fs = std::filesystem;
using test_support::shell_quoted;

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// dump adds the quotes and escapes, so a path with a backslash or a quote stays valid JSON inside
// the script.
std::string json_quoted(const std::string& text) { return nlohmann::json(text).dump(); }

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(InboxThroughTheHarness, EditsAndRejectionsComeBack) {
  const test_support::TempDir dir;
  const auto data = dir.path() / "data";
  const auto manifest = data / "sessions" / "eng-1" / "manifest.sqlite";
  fs::create_directories(manifest.parent_path());
  {
    // The enclosing block closes the manifest before the SQL below and the harness open the same
    // file.
    auto opened = cache::manifest::Manifest::open(manifest);
    ASSERT_TRUE(opened);
    for (int i = 1; i <= 3; ++i) {
      const auto id = "p" + std::to_string(i);
      // These files really exist, because the send has to hand them to the editor, renamed from
      // DSC_0001 to IMG_0001 and so on.
      const auto staged = dir.path() / "staging" / ("DSC_000" + std::to_string(i) + ".CR3");
      write(staged, "raw bytes of " + id);
      const cache::manifest::NewPhotoRow row{id, "eng-1", staged.string(), "/t.jpg", "/p.jpg",
                                             "2024-05-01T10:00:0" + std::to_string(i) + "Z", std::nullopt, "{}",
                                             std::nullopt, cache::manifest::IngestMode::Copy};
      ASSERT_TRUE(cache::manifest::photos::insert_photo(*opened, row));
    }
  }
  // The rows have rowid 1, 2 and 3, which gives ratings 4, 5 and 3. All three differ, so a rating
  // that reached the wrong photo would show.
  test_support::execute_sql(manifest, "UPDATE photos SET cull_decision = 'kept', xmp_rating = 3 + rowid % 3;");
  const auto outbox = data / "edit-bridge" / "outbox";
  const auto inbox = data / "edit-bridge" / "inbox";
  fs::create_directories(outbox);
  fs::create_directories(inbox);

  const auto script = dir.path() / "script.txt";
  // Six inbox events are a "processing" and a "reattached" for each of three files. The stop comes
  // after both event waits, so the watcher lives until the edits and the status file have been
  // handled.
  write(script, "sync_edit_bridge_config {\"outboxRoot\":" + json_quoted(outbox.string()) +
                    ",\"inboxRoot\":" + json_quoted(inbox.string()) +
                    ",\"engagements\":[{\"id\":\"eng-1\",\"name\":\"Spring\"}]}\nwait\n"
                    "edit_bridge_send_session {\"engagementId\":\"eng-1\",\"editorOutboxRoot\":" +
                    json_quoted(outbox.string()) +
                    ",\"exportNames\":{\"p1\":\"IMG_0001\",\"p2\":\"IMG_0002\",\"p3\":\"IMG_0003\"}}\nwait\n"
                    "edit_bridge_start_inbox_watcher {\"editorInboxRoot\":" +
                    json_quoted(inbox.string()) +
                    "}\nwait\n"
                    "wait-event bridge-inbox-event 6\nwait-event bridge-status-event 1\n"
                    "edit_bridge_stop_inbox_watcher {}\nwait\n");
  // Three photos rendered into their variants, started after the harness
  // itself; the slowest case (two busy cores, sanitized) takes about a third
  // of these allowances.
  const auto budget = test_support::work_budget(3, std::chrono::seconds(10), std::chrono::seconds(30)).count();
  // Twenty polls of 50 ms make one second, so the loop lasts about as long as the harness may: a
  // budget of 30 gives 600 polls.
  const auto polls = std::to_string(budget * 20);  // of the harness's log, every 50 ms
  const auto standin = shell_quoted(LF_EDITOR_STANDIN_PATH) + " --data-dir " + shell_quoted(data.string());
  const auto err = dir.path() / "harness.log";
  const auto run = test_support::run_shell(
      "cd " + shell_quoted(dir.path().string()) + " && (" + shell_quoted(LF_INVOKE_PATH) + " --data-dir " +
      shell_quoted(data.string()) +
      " --timeout " + std::to_string(budget) +
      " --set edit_bridge.receive_timeout_ms=50 --set edit_bridge.stability_poll_ms=60 --script " +
      shell_quoted(script.string()) + " > harness.out 2> harness.log & pid=$!; " +
      "for i in $(seq " + polls +
      "); do grep -q 'global inbox watcher started' harness.log && break; sleep 0.05; done; " +
      standin + " heartbeat > standin.out && " + standin + " import eng-1 >> standin.out && " + standin +
      " edit eng-1 img_0001.JPG --slow-ms 150 && " + standin + " edit eng-1 IMG_0002.png --slow-ms 150 --seed 2 && " +
      standin + " edit eng-1 Img_0003.WEBP --seed 3 && " + standin +
      " status eng-1 IMG_0003 nobody; wait $pid; echo status=$?; cat harness.out standin.out)");
  ASSERT_TRUE(has(run.out, "status=0")) << run.out << test_support::read_file(err);

  // The editor saw each photo with the rating of its sidecar.
  EXPECT_TRUE(has(run.out, "IMG_0001.CR3 rating=4")) << run.out;
  EXPECT_TRUE(has(run.out, "IMG_0002.CR3 rating=5")) << run.out;
  EXPECT_TRUE(has(run.out, "IMG_0003.CR3 rating=3")) << run.out;
  EXPECT_TRUE(fs::exists(outbox / ".lumenfold-heartbeat.json"));
  // The first entry spells out its type, which fixes the element type for the braced pairs after
  // it.
  for (const auto& [file, photo] : {std::pair<std::string, std::string>{"img_0001.JPG", "p1"},
                                    {"IMG_0002.png", "p2"},
                                    {"Img_0003.WEBP", "p3"}}) {
    // The whole payload is compared, and the file name must keep the spelling the editor gave it.
    for (const auto* kind : {"processing", "reattached"})
      EXPECT_TRUE(has(run.out, R"({"engagementId":"eng-1","filename":")" + file + R"(","kind":")" + kind +
                                   R"(","photoId":")" + photo + "\"}"))
          << file << " " << kind << "\n"
          << run.out;
    const auto query = [&](const std::string& column) {
      return test_support::query_text(manifest, "SELECT " + column + " FROM photos WHERE id = '" + photo + "'");
    };
    EXPECT_EQ(query("status"), "edited");
    // Compares the files themselves, not the path texts, so another spelling of the same path
    // passes. The name ends in .jpg for the PNG and WebP edits as well.
    EXPECT_TRUE(fs::equivalent(query("edited_jpeg_path"), data / "edited" / "eng-1" / (photo + ".jpg"))) << photo;
    EXPECT_TRUE(fs::exists(query("edited_preview_path"))) << photo;
    EXPECT_TRUE(fs::exists(query("edited_thumbnail_path"))) << photo;
  }
  // In a payload the kind follows the file name, so this fragment would appear only if the rating
  // sidecar had been taken for an edit.
  EXPECT_FALSE(has(run.out, "IMG_0001.xmp\",\"kind\"")) << run.out;
  EXPECT_TRUE(has(run.out, R"("command":"edit_bridge_start_inbox_watcher","result":null)")) << run.out;
  EXPECT_TRUE(has(run.out, R"("command":"edit_bridge_stop_inbox_watcher","result":null)")) << run.out;
  EXPECT_TRUE(has(run.out, R"({"event":"bridge-status-event","payload":{"engagementId":"eng-1","rejectedCount":1}})"))
      << run.out;
  // The status command named two stems, IMG_0003 and nobody. Only the one that belongs to a photo
  // is counted and marked, and p3 keeps its "edited" status beside the mark.
  EXPECT_EQ(test_support::query_text(manifest, "SELECT group_concat(id) FROM photos WHERE editor_rejected = 1"), "p3");
}

}  // namespace
