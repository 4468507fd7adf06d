// The account commands end to end through the headless harness, as the
// interface reaches them: Google played by the stand-in, a fake browser, the
// keychain in memory, the log captured from the harness.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/app_env.hpp"
#include "platform/linux/system_keychain.hpp"
#include "support/file_text.hpp"
#include "support/google_standin.hpp"
#include "support/temp_dir.hpp"
#include "support/shell_run.hpp"

namespace {

using test_support::read_text;
namespace fs = std::filesystem;
using test_support::GoogleStandIn;

using test_support::shell_quoted;

struct Run {
  std::string out;
  // The program's standard error, read back from a file so that it never mixes with out, which
  // tests compare to the byte.
  std::string log;
  // 0 when the commands succeeded; the browser tests expect 1 after a rejected one.
  int status = -1;
};

// Writes the script into dir, runs one shell line and collects the result. The data directory is
// dir/data, so a second run with the same dir continues from what the first left there, while the
// script and the log are overwritten. Any keychain value other than "memory" just leaves the
// option out, so "system" means the program's own default.
Run run_script(const test_support::TempDir& dir, const std::string& google_base, const std::string& browser,
               const std::string& script, const std::string& keychain = "memory") {
  const auto script_path = dir.path() / "calls.script";
  const auto log_path = dir.path() / "harness.log";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the program reads it.
  std::ofstream(script_path) << script;
  // The paths are quoted for the shell, but google_base and browser go in as they are, so they
  // must hold no spaces or shell characters.
  const std::string line = std::string(LF_INVOKE_PATH) + " --data-dir " + shell_quoted((dir.path() / "data").string()) +
                           (keychain == "memory" ? " --set keychain=memory" : "") +
                           " --set google.base_url=" + google_base +
                           " --set browser=" + browser + " --script " + shell_quoted(script_path.string()) + " 2>" +
                           shell_quoted(log_path.string());
  const auto shell = test_support::run_shell(line);
  Run run{shell.out, read_text(log_path), shell.status};
  return run;
}

Run run_script(const test_support::TempDir& dir, const GoogleStandIn& google, const std::string& browser,
               const std::string& script, const std::string& keychain = "memory") {
  return run_script(dir, google.base_url(), browser, script, keychain);
}

// The stand-in program, serving until its input closes.
class StandInProgram {
 public:
  // Starts the child and blocks until it prints its first line, which becomes the base URL. If a
  // pipe, the fork or the exec fails, that line never comes and base_url() stays empty, so callers
  // check it before use.
  explicit StandInProgram(const std::vector<std::string>& args) {
    int input[2];
    int output[2];
    // Built before the fork: the child of a threaded process may only make
    // the calls that need no allocation.
    std::vector<char*> argv{const_cast<char*>(LF_GOOGLE_STANDIN_PATH)};
    // These pointers lead into the caller's strings, which stay alive until the constructor
    // returns, well past the exec.
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    // The input pipe runs from the test to the child and the output pipe from the child to the
    // test.
    if (pipe(input) != 0 || pipe(output) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(input[0], STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      // The child must also drop its copy of input[1]: while it held a write end of its own
      // standard input, it would never see the end of input, and stop() would wait forever.
      for (const int fd : {input[0], input[1], output[0], output[1]}) close(fd);
      execv(LF_GOOGLE_STANDIN_PATH, argv.data());
      // Reached when the exec fails. _exit skips the exit handlers and buffered output copied from
      // the test process, and 127 is the shell's usual status for a command that could not be run.
      _exit(127);
    }
    // The parent gives up the child's ends. With output[1] still open here, the read below would
    // not end if the child died without printing.
    close(input[0]);
    close(output[1]);
    // Kept open for as long as the child should serve.
    input_ = input[1];
    std::FILE* out = fdopen(output[0], "r");
    std::array<char, 256> line{};
    if (out != nullptr && std::fgets(line.data(), line.size(), out) != nullptr) base_url_ = line.data();
    while (!base_url_.empty() && base_url_.back() == '\n') base_url_.pop_back();
    if (out != nullptr) std::fclose(out);
  }
  // Two copies would close the same descriptor and wait for the same process.
  StandInProgram(const StandInProgram&) = delete;
  StandInProgram& operator=(const StandInProgram&) = delete;
  /// Closes its input and gives its exit status.
  int stop() {
    // Closing has to come before waitpid, because the end of input is what makes the child leave.
    if (input_ >= 0) close(input_);
    // Resetting both members makes a second call harmless: it closes nothing, waits for nothing
    // and gives -1. The destructor relies on this after a test has called stop() itself.
    input_ = -1;
    int status = -1;
    if (pid_ > 0) waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }
  ~StandInProgram() { (void)stop(); }
  const std::string& base_url() const { return base_url_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  std::string base_url_;
};

// Builds one script line: the command, a space, its JSON arguments and the line feed that ends it.
// access goes into the JSON unescaped.
std::string connect_call(const std::string& access) {
  return std::string(R"(google_calendar_connect {"clientId":")") + GoogleStandIn::k_client_id + R"(","clientSecret":")" +
         GoogleStandIn::k_client_secret + R"(","access":")" + access + "\"}\n";
}

TEST(GoogleCalendarThroughTheHarness, ConnectListDisconnect) {
  test_support::TempDir dir;
  GoogleStandIn google;
  const auto run = run_script(dir, google, "follow",
                              connect_call("mirror") +
                                  "wait\n"
                                  "google_calendar_accounts {}\n"
                                  "wait\n"
                                  "google_calendar_disconnect {\"accountId\":\"109876543210\"}\n"
                                  "wait\n"
                                  "google_calendar_accounts {}\n");
  const std::string account =
      R"({"accountId":"109876543210","accountEmail":"ada@example.com","needsReauthorize":false,"mirrorAccess":true})";
  // The whole output is compared, so an extra or reordered line fails too. The opener line shows
  // the consent URL without its query.
  EXPECT_EQ(run.out, "{\"opener\":{\"openUrl\":\"" + google.base_url() + "/o/oauth2/v2/auth\"}}\n" +
                         R"({"call":0,"command":"google_calendar_connect","result":)" + account + "}\n" +
                         R"({"call":1,"command":"google_calendar_accounts","result":[)" + account + "]}\n" +
                         R"({"call":2,"command":"google_calendar_disconnect","result":null})" + "\n" +
                         R"({"call":3,"command":"google_calendar_accounts","result":[]})" + "\n")
      << run.log;
  EXPECT_EQ(run.status, 0);

  const auto revokes = google.requests_to("/revoke");
  // Asserted, not just expected, because the next line indexes the first request.
  ASSERT_EQ(revokes.size(), 1u) << "the harness waits for the background revocation";
  EXPECT_TRUE(google.is_revoked(revokes[0].params.at("token")));
  EXPECT_NE(run.log.find("Google Calendar account connected"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("Google grant revoked (disconnect)"), std::string::npos) << run.log;

  std::string files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.path() / "data"))
    if (entry.is_regular_file()) files += read_text(entry.path());
  // Asked for after the run, so the list includes the tokens issued during it.
  for (const auto& secret : google.secrets()) {
    EXPECT_EQ(run.out.find(secret), std::string::npos) << secret;
    EXPECT_EQ(run.log.find(secret), std::string::npos) << secret;
    EXPECT_EQ(files.find(secret), std::string::npos) << secret;
  }
}

// Each row pairs a fake browser with the error it must lead to. "slash" sends a request without
// the state and is a mismatch; the other two give no request target to parse.
TEST(GoogleCalendarThroughTheHarness, BrowsersThatDoNotBringTheCodeBack) {
  for (const auto& [browser, message] :
       {std::pair{"slash", "OAuth state mismatch on the loopback callback"},
        std::pair{"method-only", "malformed OAuth callback request line"},
        std::pair{"nothing", "malformed OAuth callback request line"}}) {
    test_support::TempDir dir;
    GoogleStandIn google;
    const auto run = run_script(dir, google, browser, connect_call("read"));
    EXPECT_NE(run.out.find(std::string(R"("error":{"code":"internal","message":")") + message + "\"}"),
              std::string::npos)
        << browser << ": " << run.out;
    EXPECT_EQ(run.status, 1);
    // Without a code there is nothing to exchange, so the token endpoint must stay untouched.
    EXPECT_TRUE(google.requests_to("/token").empty());
  }
}

// Declared ahead of its definition because a test before that point calls it.
std::string files_under(const fs::path& root);

TEST(GoogleCalendarThroughTheHarness, TheStandInProgramServesARunOfItsOwn) {
  test_support::TempDir dir;
  StandInProgram google({"--calendar", "109876543210",
                         R"({"id":"shoots@group","summary":"Lumenfold","accessRole":"owner","backgroundColor":"#fad165"})"});
  ASSERT_TRUE(google.base_url().starts_with("http://127.0.0.1:")) << google.base_url();
  const auto run = run_script(dir, google.base_url(), "follow",
                              connect_call("mirror") + "wait\n" + "google_calendar_create_lumenfold_calendar " +
                                  std::string(R"({"accountId":"109876543210","clientId":")") + GoogleStandIn::k_client_id +
                                  R"(","clientSecret":")" + GoogleStandIn::k_client_secret + "\"}\n");
  EXPECT_NE(run.out.find(
                R"({"call":1,"command":"google_calendar_create_lumenfold_calendar","result":{"id":"shoots@group","summary":"Lumenfold","primary":false,"backgroundColor":"#fad165","summaryOverride":null}})"),
            std::string::npos)
      << run.out << run.log;
  // Stopped after the run, since this ends the server. The value is a raw wait status, hence the
  // macros.
  const int status = google.stop();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// extra is spliced in before the closing brace, so it is either empty or starts with a comma, as
// in ,"calendarId":"...".
std::string calendar_args(const std::string& extra) {
  return std::string(R"({"accountId":"109876543210","clientId":")") + GoogleStandIn::k_client_id +
         R"(","clientSecret":")" + GoogleStandIn::k_client_secret + "\"" + extra + "}";
}

constexpr const char* k_product_calendar = "lumenfold-1@group.calendar.google.com";
// Expected both from the upsert and from the listing after it, so the id has to come out the same
// for the fixed shoot day on every run.
constexpr const char* k_event_id = "28v4apv8jc9d792m89j185q000";

// Everything the interface does with a mirror account, up to the deletion of
// the mirrored shoot day.
std::string mirror_script() {
  const std::string calendar = std::string(R"(,"calendarId":")") + k_product_calendar + "\"";
  // The day is upserted under a plain UUID and deleted under its urn:uuid: form, so both spellings
  // must reach the same event. An all-day end date is exclusive: 2026-03-02 to 2026-03-03 is one
  // day.
  return connect_call("mirror") + "wait\n" +
         "google_calendar_accounts {}\nwait\n" +
         "google_calendar_list_calendars " + calendar_args("") + "\nwait\n" +
         "google_calendar_create_lumenfold_calendar " + calendar_args("") + "\nwait\n" +
         "google_calendar_upsert_shoot_day_event " +
         calendar_args(calendar +
                       R"(,"event":{"shootDayId":"123e4567-e89b-12d3-a456-426614174000","title":"Spring portraits","start":"2026-03-02","end":"2026-03-03","allDay":true})") +
         "\nwait\n" +
         "google_calendar_list_events " +
         calendar_args(std::string(R"(,"calendarIds":[")") + k_product_calendar +
                       R"("],"timeMin":"2026-03-01T00:00:00Z","timeMax":"2026-04-01T00:00:00Z")") +
         "\nwait\n" +
         "google_calendar_delete_shoot_day_event " +
         calendar_args(calendar + R"(,"shootDayId":"urn:uuid:123e4567-e89b-12d3-a456-426614174000")") + "\nwait\n";
}

// The exact output of mirror_script(), calls 0 to 6. Call 2 lists just the primary calendar
// because the product calendar is first created in call 3, so add_primary_calendar must have run
// before the script.
std::string mirror_run_output(const GoogleStandIn& google) {
  const std::string account =
      R"({"accountId":"109876543210","accountEmail":"ada@example.com","needsReauthorize":false,"mirrorAccess":true})";
  const std::string product = std::string(R"({"id":")") + k_product_calendar +
                              R"(","summary":"Lumenfold","primary":false,"backgroundColor":null,"summaryOverride":null})";
  return "{\"opener\":{\"openUrl\":\"" + google.base_url() + "/o/oauth2/v2/auth\"}}\n" +
         R"({"call":0,"command":"google_calendar_connect","result":)" + account + "}\n" +
         R"({"call":1,"command":"google_calendar_accounts","result":[)" + account + "]}\n" +
         R"({"call":2,"command":"google_calendar_list_calendars","result":[{"id":"ada@example.com","summary":"ada@example.com","primary":true,"backgroundColor":"#4986e7","summaryOverride":null}]})" + "\n" +
         R"({"call":3,"command":"google_calendar_create_lumenfold_calendar","result":)" + product + "}\n" +
         R"({"call":4,"command":"google_calendar_upsert_shoot_day_event","result":")" + k_event_id + "\"}\n" +
         R"({"call":5,"command":"google_calendar_list_events","result":[{"id":")" + k_event_id +
         R"(","accountId":"109876543210","calendarId":")" + k_product_calendar +
         R"(","title":"Spring portraits","start":"2026-03-02","end":"2026-03-03","allDay":true,"htmlLink":"https://www.google.com/calendar/event?eid=)" +
         k_event_id + "\"}]}\n" +
         R"({"call":6,"command":"google_calendar_delete_shoot_day_event","result":null})" + "\n";
}

void add_primary_calendar(GoogleStandIn& google) {
  google.add_calendar("109876543210",
                      R"({"id":"ada@example.com","summary":"ada@example.com","primary":true,"backgroundColor":"#4986e7","accessRole":"owner"})");
}

void expect_no_secret_in(const GoogleStandIn& google, const std::string& where, const std::string& text) {
  for (const auto& secret : google.secrets()) EXPECT_EQ(text.find(secret), std::string::npos) << where << ": " << secret;
}

// Adds a disconnect as call 7 to the mirror script, then checks that the event is gone, the grant
// is revoked and no secret leaked.
TEST(GoogleCalendarThroughTheHarness, MirrorsAShootDayIntoTheProductCalendarAndDisconnects) {
  test_support::TempDir dir;
  GoogleStandIn google;
  add_primary_calendar(google);
  const auto run = run_script(dir, google, "follow",
                              mirror_script() + "google_calendar_disconnect {\"accountId\":\"109876543210\"}\n");
  EXPECT_EQ(run.out, mirror_run_output(google) +
                         R"({"call":7,"command":"google_calendar_disconnect","result":null})" + "\n")
      << run.log;
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(google.events_of(k_product_calendar).empty());
  ASSERT_EQ(google.requests_to("/revoke").size(), 1u);
  EXPECT_TRUE(google.is_revoked(google.requests_to("/revoke")[0].params.at("token")));
  expect_no_secret_in(google, "output", run.out);
  expect_no_secret_in(google, "log", run.log);
  expect_no_secret_in(google, "data files", files_under(dir.path() / "data"));
}

// Joins the contents of all regular files below root for a text search. The iterator throws if
// root does not exist.
std::string files_under(const fs::path& root) {
  std::string all;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) all += read_text(entry.path());
  return all;
}

// Runs only inside a D-Bus session with an unlocked Secret Service and a home
// folder of its own (the CTest entry "system_keychain" starts both).
TEST(SystemKeychain, StoresAConnectedAccountOnlyInTheSecretService) {
  if (std::getenv("LF_SECRET_SERVICE_TEST") == nullptr) GTEST_SKIP() << "needs the private Secret Service session";
  test_support::TempDir dir;
  GoogleStandIn google;
  const auto connected = run_script(dir, google, "follow", connect_call("mirror"), "system");
  ASSERT_NE(connected.out.find(R"("result":{"accountId":"109876543210")"), std::string::npos) << connected.out
                                                                                               << connected.log;
  // The refresh token is recognised by its prefix among all the secrets handed out.
  std::string refresh_token;
  for (const auto& secret : google.secrets())
    if (secret.starts_with("1//standin-refresh-")) refresh_token = secret;
  ASSERT_FALSE(refresh_token.empty());

  // Another process finds the items by the application's identifier.
  platform::linux::SystemKeychain keychain(app::identity_for(app::build_env()).identifier);
  // Two kinds of item are stored: an index, which is a JSON array of account ids, and one entry
  // per account under "google-calendar:" and the id.
  EXPECT_EQ(keychain.get("google-calendar-accounts").value(), R"(["109876543210"])");
  const auto entry = keychain.get("google-calendar:109876543210").value();
  ASSERT_TRUE(entry.has_value());
  // Shows that the token really was stored, which gives the file searches below their meaning.
  EXPECT_NE(entry->find(refresh_token), std::string::npos);
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  EXPECT_EQ(files_under(home).find(refresh_token), std::string::npos) << "no file holds the refresh token";
  EXPECT_EQ(files_under(dir.path()).find(refresh_token), std::string::npos);

  // This is a new process, so it can know the account only from what the first run stored.
  const auto disconnected =
      run_script(dir, google, "follow", "google_calendar_disconnect {\"accountId\":\"109876543210\"}\n", "system");
  EXPECT_NE(disconnected.out.find(R"("result":null)"), std::string::npos) << disconnected.out << disconnected.log;
  EXPECT_EQ(keychain.get("google-calendar:109876543210").value(), std::nullopt);
  // The account's entry is removed, while the index stays as an empty array.
  EXPECT_EQ(keychain.get("google-calendar-accounts").value(), "[]");
  EXPECT_TRUE(google.is_revoked(refresh_token));
}

}  // namespace

namespace {

// Reads an item with the secret-tool program, so the service and account attributes are checked
// from outside the application's own keychain class. A missing item gives an empty string.
std::string secret_tool_lookup(const std::string& account) {
  const auto shell = test_support::run_shell("secret-tool lookup service " +
                                             shell_quoted(app::identity_for(app::build_env()).identifier) +
                                             " account " + shell_quoted(account) + " 2>/dev/null");
  return shell.out;
}

// Runs only inside a D-Bus session with an unlocked Secret Service and a home
// folder of its own (the CTest entry "system_keychain" starts both).
TEST(SystemKeychain, StoresTheMirrorAccountWhereSecretToolFindsIt) {
  if (std::getenv("LF_SECRET_SERVICE_TEST") == nullptr) GTEST_SKIP() << "needs the private Secret Service session";
  test_support::TempDir dir;
  GoogleStandIn google;
  add_primary_calendar(google);
  const auto run = run_script(dir, google, "follow", mirror_script(), "system");
  // The same text as in the memory run: the choice of keychain must not show in the output.
  EXPECT_EQ(run.out, mirror_run_output(google)) << run.log;

  EXPECT_EQ(secret_tool_lookup("google-calendar-accounts"), R"(["109876543210"])");
  const auto entry = secret_tool_lookup("google-calendar:109876543210");
  std::string refresh_token;
  for (const auto& secret : google.secrets())
    if (secret.starts_with("1//standin-refresh-")) refresh_token = secret;
  ASSERT_FALSE(refresh_token.empty());
  // Pins the order of the first three members of the stored JSON and leaves what follows them
  // open.
  EXPECT_TRUE(entry.starts_with(R"({"account_id":"109876543210","account_email":"ada@example.com","refresh_token":")" +
                                refresh_token + "\""))
      << entry;
  EXPECT_EQ(files_under(std::getenv("HOME")).find(refresh_token), std::string::npos) << "no file holds the refresh token";
  EXPECT_EQ(files_under(dir.path()).find(refresh_token), std::string::npos);
  expect_no_secret_in(google, "log", run.log);

  const auto gone = run_script(dir, google, "follow", "google_calendar_disconnect {\"accountId\":\"109876543210\"}\n",
                               "system");
  EXPECT_NE(gone.out.find(R"("result":null)"), std::string::npos) << gone.out << gone.log;
  // A removed entry reads as empty text, whereas the index still exists and reads as [].
  EXPECT_EQ(secret_tool_lookup("google-calendar:109876543210"), "");
  EXPECT_EQ(secret_tool_lookup("google-calendar-accounts"), "[]");
  EXPECT_TRUE(google.is_revoked(refresh_token));
}

}  // namespace
