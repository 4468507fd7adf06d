/*
 * Runs the updater against a local HTTP host that serves a release feed and a ZIP archive. The
 * fixture lays out an old program folder and settings that trust its own signer; a test then
 * publishes a version, archive and signature, asks for a candidate and installs it. Success must
 * replace the whole program folder, and a refusal must leave it as it was, with no working files
 * beside it. A few tests stop earlier, at version parsing or at the feed check.
 */
#include "platform/updater/updater.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <fstream>
#include <map>

#include "http_client/http_client.hpp"
#include "platform/updater/update_signing.hpp"
#include "platform/updater/version.hpp"
#include "support/file_text.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace platform::updater {
namespace {

using test_support::read_text;
namespace fs = std::filesystem;

// The stream is a temporary, so the file is flushed and closed when the statement ends.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A ZIP of the given files; a name ending in "*" is stored as executable.
std::string make_zip(const std::map<std::string, std::string>& files) {
  test_support::TempDir dir;
  const auto path = dir / "archive.zip";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const auto& [raw_name, content] : files) {
    const bool executable = raw_name.ends_with("*");
    const std::string name = executable ? raw_name.substr(0, raw_name.size() - 1) : raw_name;
    // libzip does not copy the buffer and reads it only in zip_close, so the content needs an
    // address that stays valid until then. The final 0 in the next call leaves freeing it to this
    // function.
    auto* copy = new std::string(content);
    zip_source_t* source = zip_source_buffer(archive, copy->data(), copy->size(), 0);
    const auto index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    // Unix modes sit in the upper 16 bits of the attributes: an executable gets 0100755, which is
    // 0x81ED and becomes 0x81ED0000. The unsigned literals keep that shift from overflowing a
    // signed int.
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     (S_IFREG | (executable ? 0755u : 0644u)) << 16);
    zip_close(archive);  // flushes this entry while its buffer lives
    delete copy;
    // Opened without ZIP_CREATE or ZIP_TRUNCATE, so the entries written so far are kept and the
    // next one is added to them.
    archive = zip_open(path.c_str(), 0, &error);
  }
  zip_close(archive);
  return read_text(path);
}

// Counts the siblings whose names start with a dot and the folder's name, such as ".app-new" for
// "app". The tests expect none after an install and none after a refusal.
std::size_t leftovers_beside(const fs::path& program_dir) {
  std::size_t count = 0;
  for (const auto& entry : fs::directory_iterator(program_dir.parent_path()))
    if (entry.path().filename().string().starts_with("." + program_dir.filename().string())) ++count;
  return count;
}

struct Progress {
  // Empty before the start and also when the start callback reports no length; the started flag
  // tells the two apart.
  std::optional<std::uint64_t> total;
  bool started = false;
  std::uint64_t received = 0;
  bool finished = false;

  // The callbacks hold a pointer to this object, so it must outlive the sink. Progress().sink()
  // written as a call argument is fine, because the temporary lives until the whole call
  // expression ends.
  ProgressSink sink() {
    return {[this](std::optional<std::uint64_t> length) {
              started = true;
              total = length;
            },
            [this](std::uint64_t chunk) { received += chunk; }, [this] { finished = true; }};
  }
};

// The release host: the feed and the archive it names.
class ReleaseHost {
 public:
  // The handlers capture this and read the members at each request, so a change made between two
  // calls shows in the next response, and the host must stay at one address.
  ReleaseHost() {
    server_.routes().Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      if (feed_status_ != 200) {
        res.status = feed_status_;
        return;
      }
      res.set_content(feed_, "application/json");
    });
    server_.routes().Get("/app.zip", [this](const httplib::Request&, httplib::Response& res) {
      if (truncate_) {
        // The provider runs after this handler has returned, so it owns a copy of the body. The
        // full size is still announced, which lets the client notice that the second half never
        // came.
        const auto body = archive_;
        res.set_content_provider(body.size(), "application/zip",
                                 [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                   if (offset > 0) return false;  // half the body, then the connection drops
                                   sink.write(body.data(), body.size() / 2);
                                   return true;
                                 });
        return;
      }
      res.set_content(archive_, "application/zip");
    });
    server_.start();
  }

  // Replaces the feed and the archive but keeps the feed status and the truncation switch as they
  // were set.
  void publish(const std::string& version, const std::string& archive, const std::string& signature) {
    archive_ = archive;
    feed_ = nlohmann_feed(version, signature);
  }
  // The values are pasted in without JSON escaping, so they must hold no quotes, backslashes or
  // line breaks; Base64 signatures meet that. The server must already be started, as the
  // constructor sees to, for its address to go into the feed.
  std::string nlohmann_feed(const std::string& version, const std::string& signature) const {
    return R"({"version":")" + version + R"(","url":")" + server_.url("/app.zip") + R"(","signature":")" + signature +
           R"(","notes":"Faster culling","pub_date":"2026-12-01T10:00:00Z"})";
  }
  void set_feed(std::string body) { feed_ = std::move(body); }
  void set_feed_status(int status) { feed_status_ = status; }
  void truncate_archive() { truncate_ = true; }
  std::string feed_url() const { return server_.url("/latest.json"); }

 private:
  test_support::LoopbackServer server_;
  std::string feed_;
  std::string archive_;
  int feed_status_ = 200;
  bool truncate_ = false;
};

class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest() {
    // Others may enter and read the root folder but not write to it; the read-only test needs this
    // when its child process runs as nobody.
    fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);
    program_dir_ = root_ / "app";
    write_file(program_dir_ / "lumenfold_photographer", "old program");
    // Absent from the new archive, so its disappearance shows that the folder was replaced and not
    // merely written over.
    write_file(program_dir_ / "old-only.txt", "gone after the update");
    settings_.endpoints = {host_.feed_url()};
    settings_.pubkey = signer_.pubkey();
    settings_.current_version = "0.13.0";
    settings_.program_dir = program_dir_;
  }

  // Uses EXPECT because ASSERT cannot return from a function with a result. On failure the caller
  // gets an empty Candidate and the test is already marked as failed. The two dereferences go
  // through the result and then the optional inside it.
  Candidate checked() {
    auto candidate = check_for_update(settings_, http_client::api());
    EXPECT_TRUE(candidate) << (candidate ? "" : candidate.error());
    EXPECT_TRUE(candidate && candidate.value().has_value());
    return candidate && *candidate ? **candidate : Candidate{};
  }

  void expect_untouched() {
    EXPECT_EQ(read_text(program_dir_ / "lumenfold_photographer"), "old program");
    EXPECT_TRUE(fs::exists(program_dir_ / "old-only.txt"));
    EXPECT_EQ(leftovers_beside(program_dir_), 0u);
  }

  test_support::TempDir root_;
  fs::path program_dir_;
  test_support::UpdateSigner signer_;
  ReleaseHost host_;
  UpdaterSettings settings_;
  // One executable and one plain file in a subfolder, so an install has to create folders and
  // carry over the modes.
  const std::string archive_ =
      make_zip({{"lumenfold_photographer*", "new program"}, {"lr-plugin/Info.lua", "return {}"}});
};

TEST(UpdaterVersion, OrdersReleasesAndPreReleases) {
  // Dereferences without a check, so it is for valid version texts only.
  const auto v = [](const char* text) { return *parse_version(text); };
  EXPECT_LT(compare(v("0.13.0"), v("0.14.0")), 0);
  // Parts compare as numbers: as text, "0.9.9" would sort after "0.10.0". The same holds for
  // beta.2 and beta.11 below.
  EXPECT_LT(compare(v("0.9.9"), v("0.10.0")), 0);
  // A leading "v" and the build metadata after "+" do not count in the order.
  EXPECT_EQ(compare(v("v1.2.3"), v("1.2.3+build.7")), 0);
  EXPECT_LT(compare(v("1.0.0-beta.2"), v("1.0.0-beta.11")), 0);
  EXPECT_LT(compare(v("1.0.0-rc.1"), v("1.0.0")), 0);
  // Too few or too many parts, a leading zero, a letter and an empty pre-release are all refused.
  for (const char* bad : {"", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-"}) EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST_F(UpdaterTest, CheckOffersOnlyANewerRelease) {
  host_.publish("0.14.0", archive_, signer_.sign(archive_));
  const auto candidate = checked();
  EXPECT_EQ(candidate.version, "0.14.0");
  EXPECT_EQ(candidate.current_version, "0.13.0");
  EXPECT_EQ(candidate.notes, "Faster culling");

  // The last one is older too, since a pre-release comes before its release.
  for (const char* same_or_older : {"0.13.0", "0.12.9", "0.13.0-rc.1"}) {
    host_.publish(same_or_older, archive_, signer_.sign(archive_));
    const auto none = check_for_update(settings_, http_client::api());
    // Having nothing newer is a success that holds an empty optional, not an error.
    ASSERT_TRUE(none) << none.error();
    EXPECT_FALSE(none->has_value()) << same_or_older;
  }
}

TEST_F(UpdaterTest, CheckFailuresCarryTheirClass) {
  host_.set_feed_status(404);
  auto failed = check_for_update(settings_, http_client::api());
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("download request failed with status 404"), std::string::npos) << failed.error();

  host_.set_feed_status(200);
  // Well-formed JSON with no signature field, so the failure comes from decoding and not from the
  // transfer.
  host_.set_feed(R"({"version":"0.14.0","url":"https://example.invalid/app.zip"})");
  failed = check_for_update(settings_, http_client::api());
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("error decoding response"), std::string::npos) << failed.error();

  // Nothing listens on this port, so the request fails before there is any HTTP status.
  settings_.endpoints = {"http://127.0.0.1:" + std::to_string(test_support::closed_loopback_port()) + "/latest.json"};
  failed = check_for_update(settings_, http_client::api());
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("error sending request"), std::string::npos) << failed.error();
}

TEST_F(UpdaterTest, InstallsASignedReleaseInPlaceOfTheProgramFolder) {
  host_.publish("0.14.0", archive_, signer_.sign(archive_));
  Progress progress;
  const auto installed = download_and_install(checked(), settings_, http_client::api(), progress.sink());
  ASSERT_TRUE(installed) << installed.error();

  EXPECT_EQ(read_text(program_dir_ / "lumenfold_photographer"), "new program");
  EXPECT_EQ(read_text(program_dir_ / "lr-plugin" / "Info.lua"), "return {}");
  EXPECT_FALSE(fs::exists(program_dir_ / "old-only.txt"));
  EXPECT_NE(fs::status(program_dir_ / "lumenfold_photographer").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_EQ(fs::status(program_dir_ / "lr-plugin" / "Info.lua").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_EQ(leftovers_beside(program_dir_), 0u);

  EXPECT_TRUE(progress.started);
  // An optional equals a plain value only when it is set, so this also proves that a length was
  // reported.
  EXPECT_EQ(progress.total, archive_.size());
  EXPECT_EQ(progress.received, archive_.size());
  EXPECT_TRUE(progress.finished);
}

TEST_F(UpdaterTest, RefusesWhatItsSignatureDoesNotCover) {
  struct Case {
    const char* name;
    // A function rather than a string, so each signature is made inside the loop, under its case's
    // trace.
    std::function<std::string()> signature;
    const char* error;
  };
  const test_support::UpdateSigner stranger;
  const std::vector<Case> cases = {
      {"another file's signature", [&] { return signer_.sign(archive_ + "x"); }, "does not match its signature"},
      {"another key", [&] { return stranger.sign(archive_); }, "another key"},
      {"altered trusted comment",
       [&] {
         // The file's signature stays; the trusted comment is changed after signing.
         std::string file(1024, '\0');
         std::size_t length = 0;
         const auto signed_text = signer_.sign(archive_);
         sodium_base642bin(reinterpret_cast<unsigned char*>(file.data()), file.size(), signed_text.data(),
                           signed_text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
         file.resize(length);
         // Base64 has no colon, so this can only match inside the trusted comment, where the
         // signer's default text put it.
         const auto at = file.find("file:update.zip");
         // Both texts are 15 characters long, so the layout and the decoded length stay the same
         // and only the comment differs.
         file.replace(at, 15, "file:other.zip!");
         return test_support::base64(file);
       },
       "trusted comment does not match"},
      {"not a signature", [] { return test_support::base64("hello"); }, "invalid minisign signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_.publish("0.14.0", archive_, c.signature());
    // The check still offers the release, as checked() expects; the signature is refused only by
    // the install step.
    const auto installed = download_and_install(checked(), settings_, http_client::api(), Progress().sink());
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().find(c.error), std::string::npos) << installed.error();
    EXPECT_NE(installed.error().find("signature"), std::string::npos) << installed.error();
    expect_untouched();
  }
}

TEST_F(UpdaterTest, ATruncatedDownloadInstallsNothing) {
  host_.publish("0.14.0", archive_, signer_.sign(archive_));
  host_.truncate_archive();
  Progress progress;
  const auto installed = download_and_install(checked(), settings_, http_client::api(), progress.sink());
  ASSERT_FALSE(installed);
  // The finish callback must not fire for a body that stopped halfway.
  EXPECT_FALSE(progress.finished);
  expect_untouched();
}

TEST_F(UpdaterTest, ASignedButDamagedArchiveInstallsNothing) {
  // A ZIP ends with a directory record of at least 22 bytes, so cutting 30 removes it. The
  // signature is made over the cut bytes and therefore matches, which leaves reading the archive
  // as the step that fails.
  const auto damaged = archive_.substr(0, archive_.size() - 30);
  host_.publish("0.14.0", damaged, signer_.sign(damaged));
  const auto installed = download_and_install(checked(), settings_, http_client::api(), Progress().sink());
  ASSERT_FALSE(installed);
  EXPECT_NE(installed.error().find("archive could not be read"), std::string::npos) << installed.error();
  expect_untouched();
}

TEST_F(UpdaterTest, RefusesEntriesThatLeaveTheFolder) {
  // A climb at the start, an absolute path, and a climb hidden in the middle: "a/../../b.txt"
  // comes down to "../b.txt".
  for (const char* name : {"../escape.txt", "/abs.txt", "a/../../b.txt"}) {
    SCOPED_TRACE(name);
    const auto archive = make_zip({{name, "x"}});
    host_.publish("0.14.0", archive, signer_.sign(archive));
    const auto installed = download_and_install(checked(), settings_, http_client::api(), Progress().sink());
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().find("unsafe name"), std::string::npos) << installed.error();
    EXPECT_FALSE(fs::exists(root_ / "escape.txt"));
    expect_untouched();
  }
}

// A folder the running user cannot write is a read-only install location.
// Root writes anywhere, so then the attempt runs as nobody in a child.
TEST_F(UpdaterTest, AFolderThatIsNotWritableIsAReadOnlyInstallLocation) {
  host_.publish("0.14.0", archive_, signer_.sign(archive_));
  // Fetched before the permissions change and the fork, so that only the install runs under the
  // restriction.
  const auto candidate = checked();
  fs::permissions(program_dir_, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  std::string error;
  if (::geteuid() != 0) {
    const auto installed = download_and_install(candidate, settings_, http_client::api(), Progress().sink());
    ASSERT_FALSE(installed);
    error = installed.error();
  } else {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // A failed assertion in the child would not reach this process, so the child sends its result
    // as text through the pipe. It leaves with _exit, which skips destructors and so keeps the
    // shared temporary folder in place for the parent.
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(fds[0]);
      // Groups go first: once the user id is given up, the process may no longer change them.
      // Exiting here writes nothing, so the parent's error text stays empty and the expectation on
      // it fails.
      if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(2);
      const auto installed = download_and_install(candidate, settings_, http_client::api(), {});
      const std::string text = installed ? "installed" : installed.error();
      (void)!::write(fds[1], text.data(), text.size());
      ::_exit(0);
    }
    ::close(fds[1]);
    // Reading ends only when every write end is closed: the parent's just above, and the child's
    // when it exits.
    char buffer[1024];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) error.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  EXPECT_NE(error.find("Read-only file system (os error 30)"), std::string::npos) << error;
  // Write permission must be back before the temporary folder is cleaned up, or its files could
  // not be removed by an ordinary user.
  fs::permissions(program_dir_, fs::perms::owner_all, std::filesystem::perm_options::add);
  expect_untouched();
}

}  // namespace
}  // namespace platform::updater
