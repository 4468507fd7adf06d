// Saving text and downloads: the extension rule, the download against a
// loopback stand-in of object storage, and the saves through the scripted
// desktop.
#include "commands/download.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "commands/ipc_path.hpp"
#include "logging/log_capture.hpp"
#include "runtime/executor.hpp"
#include "support/app_fixture.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"
#include "tools/scripted_desktop.hpp"

namespace {

namespace fs = std::filesystem;
namespace download = commands::download;
using lf_test::read_file;

// The cases follow the way std::filesystem splits names. "/d/.csv" is a name with a leading dot
// and no extension, so it gains one, while "/d/..csv" already has the extension ".csv". A lone
// trailing dot is kept, giving "report..csv", and a dot in a folder name does not count.
TEST(EnsureExtension, AppendsUnlessTheNameEndsInTheExtensionIgnoringAsciiCase) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/d/report", "/d/report.csv"},         {"/d/report.csv", "/d/report.csv"},
      {"/d/report.CSV", "/d/report.CSV"},     {"/d/report.txt", "/d/report.txt.csv"},
      {"/d/report.", "/d/report..csv"},       {"/d/.csv", "/d/.csv.csv"},
      {"/d/..csv", "/d/..csv"},               {"/d.csv/report", "/d.csv/report.csv"},
      {"report", "report.csv"},               {"/d/a.b.Csv", "/d/a.b.Csv"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(download::ensure_extension(path, "csv").string(), expected) << path;
}

// Runs downloads against a local server. `dest` starts with known text, so a test can tell a
// replaced file from one that was left alone.
class Download : public testing::Test {
 protected:
  void SetUp() override {
    server.routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("%PDF-1.7 the export", "application/pdf");
    });
    // A success without a body: the download has to produce an empty file, not an error.
    server.routes().Get("/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.routes().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      // The target is a working route, so a client that followed the redirect would save the
      // export and make the download look successful.
      res.status = 302;
      res.set_header("Location", "/ok");
      res.set_content("redirect body", "text/plain");
    });
    server.routes().Get("/forbidden", [](const httplib::Request&, httplib::Response& res) {
      res.status = 403;
      res.set_content("<Error>AccessDenied</Error>", "application/xml");
    });
    server.routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server.start();
    std::ofstream(dest) << "the file before";
  }
  // Adds a query with a signature to each request, so the error tests can check that it does not
  // show up in a message.
  base::Result<void, errors::CommandError> fetch(const std::string& path) {
    return download::download_to_file(http_client::transfer_no_redirect(), server.url(path + "?X-Amz-Signature=secret"),
                                      dest);
  }

  test_support::LoopbackServer server;
  test_support::TempDir dir;
  fs::path dest = dir / "export.pdf";
};

TEST_F(Download, SavesTheBodyOfASuccessfulAnswer) {
  // The loopback address passes the URL check with allow_local set. `fetch` calls download_to_file
  // directly and does not go through that check.
  ASSERT_TRUE(commands::ipc_path::validate_s3_https_url(server.url("/ok"), /*allow_local=*/true));
  ASSERT_TRUE(fetch("/ok"));
  EXPECT_EQ(read_file(dest), "%PDF-1.7 the export");
  // Saves over the file the first fetch wrote, so the old contents must be gone and not merely
  // left in place.
  ASSERT_TRUE(fetch("/empty"));
  EXPECT_EQ(read_file(dest), "");
  // `dest` must be the folder's sole entry.
  for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_EQ(entry.path(), dest) << "no temporary left";
}

// A redirect counts as a failure just like 403 and 404: the three share one error code, and the
// status text tells them apart.
TEST_F(Download, AnythingButTwoHundredsSavesNothingAndNamesTheStatusWithoutTheQuery) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/moved", "302 Found"}, {"/forbidden", "403 Forbidden"}, {"/missing", "404 Not Found"}};
  for (const auto& [path, status] : cases) {
    const auto failed = fetch(path);
    ASSERT_FALSE(failed) << path;
    EXPECT_EQ(failed.error().code, errors::CommandErrorCode::NetworkUnavailable);
    // Compared in full against the address without its query, so a leaked signature would fail the
    // test.
    EXPECT_EQ(failed.error().message, "HTTP error from URL: network error (" + status + ") for " + server.url(path));
    EXPECT_EQ(read_file(dest), "the file before") << path;
  }
  for (const auto& entry : fs::directory_iterator(dir.path())) EXPECT_EQ(entry.path(), dest) << "no temporary left";
}

TEST_F(Download, ATransportFailureIsANetworkError) {
  // Nothing listens on this port, so the request fails while connecting and no HTTP status exists
  // to report.
  const auto url = "http://127.0.0.1:" + std::to_string(test_support::closed_loopback_port()) + "/x?sig=secret";
  const auto failed = download::download_to_file(http_client::transfer_no_redirect(), url, dest);
  ASSERT_FALSE(failed);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test; the rest varies with the port.
  EXPECT_EQ(failed.error().message.rfind("Network error fetching URL: connect error for http://127.0.0.1:", 0), 0u)
      << failed.error().message;
  EXPECT_EQ(failed.error().message.find("secret"), std::string::npos);
  EXPECT_EQ(read_file(dest), "the file before");
}

class Saves : public testing::Test {
 protected:
  // `script` holds one JSON answer per line, and each dialog takes the next: a string is the
  // chosen path or URL, null is a cancel. The desktop reports each dialog as a line of JSON, kept
  // in `lines`.
  lib::AppHandle app_with(const std::string& script) {
    auto app = test_support::app_at(dir / "data");
    desktop = std::make_shared<harness::ScriptedDesktop>(harness::ScriptedDesktop::parse_answers(script).value(),
                                                         [this](std::string_view line) {
                                                           const std::lock_guard lock(mutex);
                                                           lines.emplace_back(line);
                                                         });
    (void)app.manage<platform::FileDialogs>(desktop);
    return app;
  }
  // Waits for the save to finish and turns either outcome into JSON text, so that tests compare
  // one string.
  std::string save_text(const lib::AppHandle& app, const std::string& extension = "csv") {
    const auto result = runtime::block_on(download::save_text_to_disk(app, "a,b\n1,2\n", "earnings.csv", extension));
    return result ? result.value().dump() : result.error().json_text();
  }
  // Uses the key-ordered JSON type, since the comparison is on text and a different key order
  // would fail it.
  std::string saved(const fs::path& path) { return nlohmann::ordered_json(download::saved(path)).dump(); }

  test_support::TempDir dir;
  std::shared_ptr<harness::ScriptedDesktop> desktop;
  std::mutex mutex;
  std::vector<std::string> lines;
};

TEST_F(Saves, TextGoesUnderTheChosenNameWithTheCsvExtension) {
  std::ofstream(dir / "kept.csv") << "older";
  std::ofstream(dir / "replaced.csv") << "older";
  // Six answers for the six saves below, in this order: a name without extension, a file URL, a
  // cancel, "kept", "replaced.csv" and a web address. Moving or adding a save shifts the answers
  // of those after it.
  const auto app = app_with("\"" + (dir / "report").string() + "\"\n\"file://" + dir.path().string() +
                            "/Upper.CSV\"\nnull\n\"" + (dir / "kept").string() + "\"\n\"" +
                            (dir / "replaced.csv").string() + "\"\n\"https://example.com/x\"\n");
  EXPECT_EQ(save_text(app), saved(dir / "report.csv"));
  EXPECT_EQ(read_file(dir / "report.csv"), "a,b\n1,2\n");
  // The extension matches apart from case, so the name is kept as chosen and no second ".csv" is
  // added.
  EXPECT_EQ(save_text(app), saved(dir / "Upper.CSV"));
  EXPECT_EQ(save_text(app), R"({"status":"cancelled"})");
  // "kept" became "kept.csv", a name nobody confirmed replacing.
  EXPECT_EQ(save_text(app), R"({"code":"file_system","message":"Failed to write file: File exists"})");
  EXPECT_EQ(read_file(dir / "kept.csv"), "older");
  // Here the name written is the very name chosen, so the existing file may be replaced. Compare
  // "kept", where adding the extension led to a different existing file and the write was refused.
  EXPECT_EQ(save_text(app), saved(dir / "replaced.csv")) << "the dialog confirmed this one";
  EXPECT_EQ(read_file(dir / "replaced.csv"), "a,b\n1,2\n");
  EXPECT_EQ(save_text(app), R"({"code":"file_system","message":"Failed to resolve chosen path: not a file URL"})");
  const std::lock_guard lock(mutex);
  // One dialog for each save, the cancelled and failed ones included.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], R"({"dialog":{"kind":"save","title":null,"filters":[{"name":"CSV","extensions":["csv"]}],"fileName":"earnings.csv"}})");
}

TEST_F(Saves, RefusalsComeBeforeAnyDialog) {
  // With no answers scripted, a dialog could not be answered at all.
  const auto app = app_with("");
  // The extension has to be exactly "csv": upper case or a leading dot is already enough for a
  // refusal.
  for (const std::string extension : {"CSV", ".csv", "pdf", ""})
    EXPECT_EQ(save_text(app, extension), R"({"code":"path_not_allowed","message":"Unsupported export file type"})");
  // In turn: the right host without https, https with another host, and a scheme that is not for
  // the web.
  for (const std::string url : {"http://bucket.s3.amazonaws.com/x.pdf", "https://example.com/x.pdf", "file:///etc/passwd"}) {
    const auto result = runtime::block_on(download::save_url_to_disk(app, url, "agreement.pdf"));
    ASSERT_FALSE(result) << url;
    EXPECT_EQ(result.error().json_text(), R"({"code":"path_not_allowed","message":"URL is not an allowed S3 endpoint"})");
  }
  EXPECT_TRUE(lines.empty());
  // The counterpart to the refusals: an accepted extension does reach the dialog, which then fails
  // for want of an answer.
  EXPECT_EQ(save_text(app), R"({"code":"internal","message":"Save dialog channel closed: channel closed"})");
}

TEST_F(Saves, ACancelledDownloadFetchesNothing) {
  // The URL is acceptable, so the dialog opens; the null answer then ends the command as
  // cancelled, which is a success and not an error.
  const auto app = app_with("null\n");
  const auto result = runtime::block_on(
      download::save_url_to_disk(app, "https://bucket.s3.amazonaws.com/agreement.pdf?X-Amz-Signature=s", "a.pdf"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result.value().dump(), R"({"status":"cancelled"})");
  const std::lock_guard lock(mutex);
  EXPECT_EQ(lines, std::vector<std::string>{
                       R"({"dialog":{"kind":"save","title":null,"filters":[{"name":"PDF","extensions":["pdf"]}],"fileName":"a.pdf"}})"});
}

}  // namespace
