/*
 * Runs the installer against a local HTTP server with well-behaved and misbehaving routes, and
 * checks the returned result, the files left in the folder and the phase events received by a
 * sink. A good install reports downloading, verifying and ready, and leaves the model with a
 * digest sidecar; a failed one must report its reason and leave no partial file. The install
 * helper ties this together: it blocks on the asynchronous installer, using a shared client and a
 * pin computed from the same generated body that the server sends. Tests use their own server,
 * folder and sinks, so request counts start at zero.
 */
#include "imaging/model_install/installer.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "hashing/file_hash.hpp"
#include "http_client/http_client.hpp"
#include "imaging/model_install/verify.hpp"
#include "logging/log_capture.hpp"
#include "runtime/executor.hpp"
#include "support/file_text.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace imaging::model_install {
namespace {

using test_support::read_text;
using test_support::write_text;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both the length of the served body and the pinned size. It makes three full pieces of 1000 in
// the chunked route.
constexpr std::size_t k_model_bytes = 3000;

// Gives the same bytes on each call, starting 7, 38, 69, so that the pin and the server agree. The
// pattern repeats after 256 bytes, which does not divide 1000, so swapped or lost pieces change
// the digest.
std::string model_body() {
  std::string body(k_model_bytes, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  return body;
}

// Goes through a temporary file because the hash function takes a path.
std::string sha256_of(const std::string& bytes) {
  test_support::TempDir dir;
  write_text(dir.path() / "bytes", bytes);
  return hashing::sha256_file(dir.path() / "bytes").value();
}

// Records the events in the order they were sent.
class RecordingSink final : public ModelDownloadSink {
 public:
  void emit_event(const ModelDownloadProgressEvent& event) override {
    // Events are kept in their serialised form, so the tests check the field names and values that
    // a receiver of the JSON would see.
    nlohmann::ordered_json json = event;
    std::lock_guard lock(mutex_);
    events_.push_back(json);
  }
  // Returns a copy made under the lock, so callers can loop over it while an install on another
  // thread is still sending.
  std::vector<nlohmann::ordered_json> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // "downloading" runs collapsed to one entry, with the last progress.
  std::vector<std::string> kinds() const {
    std::vector<std::string> out;
    for (const auto& e : events()) {
      const std::string kind = e["phase"]["kind"];
      // Repeats are dropped for "downloading" alone, because the number of progress events depends
      // on how the data arrives. A second "ready" or "failed" in a row stays in the list and makes
      // the comparison fail.
      if (out.empty() || out.back() != kind || kind != "downloading") out.push_back(kind);
    }
    return out;
  }

 private:
  // Mutable so that the const readers can lock it.
  mutable std::mutex mutex_;
  std::vector<nlohmann::ordered_json> events_;
};

// Object storage as far as the installer needs it: GET of a few objects,
// each misbehaving its own way.
class ObjectStorage {
 public:
  ObjectStorage() {
    auto& routes = server_.routes();
    // Handlers capture the body by value, since they run long after the constructor has returned.
    const std::string body = model_body();
    routes.Get("/models/exact", [this, body](const httplib::Request& req, httplib::Response& res) {
      count(req);
      res.set_content(body, "application/octet-stream");
    });
    // Chunked transfer carries no Content-Length, so the installer has to count the bytes itself
    // and report the pinned size as the total.
    routes.Get("/models/chunked", [this, body](const httplib::Request& req, httplib::Response& res) {
      count(req);
      chunked(res, body);
    });
    // Sends 3001 bytes without announcing them, so the excess can be noticed only while streaming.
    routes.Get("/models/one-byte-more", [this, body](const httplib::Request& req, httplib::Response& res) {
      count(req);
      chunked(res, body + "!");
    });
    // The same 3001 bytes, but with a Content-Length, so the installer can refuse before it
    // reports any download.
    routes.Get("/models/declared-larger", [this, body](const httplib::Request& req, httplib::Response& res) {
      count(req);
      res.set_content(body + "!", "application/octet-stream");
    });
    // The target is the correct model, so following the redirect would succeed. The 5 byte body
    // "moved" must be taken as the download and fail the digest check.
    routes.Get("/models/moved", [this](const httplib::Request& req, httplib::Response& res) {
      count(req);
      res.status = 302;
      res.set_header("Location", "/models/exact");
      res.set_content("moved", "text/plain");
    });
    // Has the pinned size but other content, which leaves the digest as the one thing that can
    // reject it.
    routes.Get("/models/other", [this](const httplib::Request& req, httplib::Response& res) {
      count(req);
      res.set_content(std::string(k_model_bytes, 'x'), "application/octet-stream");
    });
    routes.Get("/models/broken", [this](const httplib::Request& req, httplib::Response& res) {
      count(req);
      res.status = 500;
      res.set_content("storage failed", "text/plain");
    });
    routes.Get("/models/slow", [this, body](const httplib::Request& req, httplib::Response& res) {
      count(req);
      // Keeps the first install busy long enough for a second one to start meanwhile.
      pause(300ms);
      res.set_content(body, "application/octet-stream");
    });
    // Starts after the routes are in place, so that no request can meet an unregistered path.
    server_.start();
  }

  std::string url(std::string_view path) const { return server_.url(path); }
  int requests() const { return requests_.load(); }
  bool unexpected_headers() const { return unexpected_.load(); }

 private:
  void count(const httplib::Request& req) {
    ++requests_;
    // The installer sends a plain GET: no credentials, no range.
    if (req.has_header("Authorization") || req.has_header("Range")) unexpected_ = true;
  }
  void pause(std::chrono::milliseconds d) { server_.pause(d); }
  // Sends pieces of up to 1000 bytes: 3001 bytes go out as 1000, 1000, 1000 and 1. The provider
  // runs after the handler has returned, so it owns a copy of the data.
  static void chunked(httplib::Response& res, std::string data) {
    res.set_chunked_content_provider("application/octet-stream", [data](std::size_t, httplib::DataSink& sink) {
      for (std::size_t at = 0; at < data.size(); at += 1000)
        if (!sink.write(data.data() + at, std::min<std::size_t>(1000, data.size() - at))) return false;
      // Ends the response; without it httplib would call the provider again and send the data a
      // second time.
      sink.done();
      return true;
    });
  }

  test_support::LoopbackServer server_;
  // Atomic, like the flag below, because httplib handles requests on worker threads.
  std::atomic<int> requests_{0};
  std::atomic<bool> unexpected_{false};
};

ModelPin test_pin() { return {"test_model", "test_model.onnx", sha256_of(model_body()), k_model_bytes}; }

// Built once on first use and shared, also by the two installs that run at the same time. Its
// settings turn redirects off, which the /models/moved case depends on.
const http_client::Client& client() {
  static const http_client::Client instance = http_client::Client::build(http_client::transfer_no_redirect_settings()).value();
  return instance;
}

// Blocks until the install has finished, so the references to the sink, folder and URL stay valid
// throughout. The pin is a copy that the caller may alter first.
base::Result<void, errors::ImagingError> install(RecordingSink& sink, const fs::path& dir, const std::string& url,
                                                 ModelPin pin = test_pin()) {
  return runtime::block_on(install_model_into(sink, client(), dir, std::move(pin), url));
}

struct InstallCase {
  std::string name;
  std::string path;
  std::string error;  // empty: installed
  std::vector<std::string> kinds;
  // Compared with the downloading events: the announced length where there is one, such as 5 for
  // "moved", otherwise the pinned size. Empty when no such event is expected.
  std::optional<std::uint64_t> bytes_total;
};

TEST(ModelInstaller, DownloadsVerifiesAndRecordsEveryOutcome) {
  ObjectStorage storage;
  const std::string expected = test_pin().expected_sha256;
  const std::vector<InstallCase> cases = {
      {"ExactlyThePinnedSize", "/models/exact", "", {"downloading", "verifying", "ready"}, k_model_bytes},
      {"NoContentLength", "/models/chunked", "", {"downloading", "verifying", "ready"}, k_model_bytes},
      {"OneByteOverThePin", "/models/one-byte-more",
       "Cloud fetch failed: model test_model exceeded its pinned size", {"downloading", "failed"}, k_model_bytes},
      {"DeclaredLargerThanThePin", "/models/declared-larger",
       "Cloud fetch failed: model test_model is larger than its pinned size", {"failed"}, std::nullopt},
      {"RedirectIsNotFollowed", "/models/moved",
       "Cloud fetch failed: sha256 mismatch for test_model: expected " + expected + ", got " + sha256_of("moved"),
       {"downloading", "verifying", "failed"}, 5},
      {"WrongDigest", "/models/other",
       "Cloud fetch failed: sha256 mismatch for test_model: expected " + expected + ", got " +
           sha256_of(std::string(k_model_bytes, 'x')),
       {"downloading", "verifying", "failed"}, k_model_bytes},
  };
  for (const auto& c : cases) {
    test_support::TempDir dir;
    RecordingSink sink;
    // The query imitates a signed address. Error texts are compared in full below, so a leaked
    // query would fail the case.
    const auto result = install(sink, dir.path(), storage.url(c.path + "?X-Amz-Signature=secret"));
    const auto final_path = dir.path() / "test_model.onnx";
    if (c.error.empty()) {
      ASSERT_TRUE(result) << c.name << ": " << result.error().message();
      EXPECT_EQ(read_text(final_path), model_body()) << c.name;
      EXPECT_EQ(read_text(sidecar_path_for(final_path)), expected) << c.name << ": the digest, no line end";
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().message(), c.error) << c.name;
      EXPECT_FALSE(fs::exists(final_path)) << c.name;
      // The last event must give the same reason as the returned error, so that a listener and the
      // caller learn the same thing.
      EXPECT_EQ(sink.events().back()["phase"]["reason"], c.error) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "test_model.onnx.partial")) << c.name;
    EXPECT_EQ(sink.kinds(), c.kinds) << c.name;
    for (const auto& e : sink.events()) {
      EXPECT_EQ(e["modelId"], "test_model");
      EXPECT_EQ(e["localFilename"], "test_model.onnx");
      if (e["phase"]["kind"] == "downloading" && c.bytes_total) EXPECT_EQ(e["phase"]["bytes_total"], *c.bytes_total);
    }
  }
  EXPECT_FALSE(storage.unexpected_headers());
}

TEST(ModelInstaller, ProgressCountsEveryChunkUpToTheTotal) {
  ObjectStorage storage;
  test_support::TempDir dir;
  RecordingSink sink;
  ASSERT_TRUE(install(sink, dir.path(), storage.url("/models/chunked")));
  std::uint64_t last = 0;
  for (const auto& e : sink.events()) {
    if (e["phase"]["kind"] != "downloading") continue;
    const std::uint64_t now = e["phase"]["bytes_downloaded"];
    // Strictly greater, starting from 0, so an empty or repeated progress report fails.
    EXPECT_GT(now, last);
    last = now;
  }
  EXPECT_EQ(last, k_model_bytes);
  // The first 60 characters end just inside the third key, which fixes the order of modelId and
  // localFilename and the start of the next name.
  EXPECT_EQ(nlohmann::ordered_json(sink.events().front()).dump().substr(0, 60),
            R"({"modelId":"test_model","localFilename":"test_model.onnx","p)");
}

TEST(ModelInstaller, ErrorStatusesAreNetworkFailuresWithoutTheQuery) {
  ObjectStorage storage;
  test_support::TempDir dir;
  RecordingSink sink;
  const auto result = install(sink, dir.path(), storage.url("/models/broken?X-Amz-Signature=secret"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), errors::ImagingErrorKind::CloudFetch);
  EXPECT_NE(result.error().message().find("500"), std::string::npos) << result.error().message();
  // The query of a signed address grants access, so it must not turn up in a message.
  EXPECT_EQ(result.error().message().find("secret"), std::string::npos) << result.error().message();
  // The status is judged before the body is read as a model, hence no downloading event.
  EXPECT_EQ(sink.kinds(), std::vector<std::string>{"failed"});
  EXPECT_FALSE(fs::exists(dir.path() / "test_model.onnx.partial"));
}

TEST(ModelInstaller, TwoInstallsAtOnceDownloadOnce) {
  ObjectStorage storage;
  test_support::TempDir dir;
  RecordingSink first, second;
  // Filled by the two threads and read after both joins, which makes the access free of races.
  std::optional<base::Result<void, errors::ImagingError>> a, b;
  std::thread one([&] { a.emplace(install(first, dir.path(), storage.url("/models/slow"))); });
  std::thread two([&] { b.emplace(install(second, dir.path(), storage.url("/models/slow"))); });
  one.join();
  two.join();
  ASSERT_TRUE(*a);
  ASSERT_TRUE(*b);
  EXPECT_EQ(storage.requests(), 1);
  // Whichever started first downloads; the other finds the file ready.
  const std::set<std::vector<std::string>> outcomes = {first.kinds(), second.kinds()};
  EXPECT_EQ(outcomes, (std::set<std::vector<std::string>>{{"downloading", "verifying", "ready"}, {"ready"}}));
}

TEST(ModelInstaller, AVerifiedFileAlreadyThereIsReadyAndGetsItsSidecar) {
  ObjectStorage storage;
  test_support::TempDir dir;
  write_text(dir.path() / "test_model.onnx", model_body());
  RecordingSink sink;
  lf_test::LogCapture capture;
  // The address points to the failing route, so the install can succeed only by accepting the file
  // already there.
  ASSERT_TRUE(install(sink, dir.path(), storage.url("/models/broken")));
  // Capturing has to stop before the recorded events are read below.
  capture.stop();
  EXPECT_EQ(storage.requests(), 0);
  EXPECT_EQ(sink.kinds(), std::vector<std::string>{"ready"});
  EXPECT_EQ(read_text(dir.path() / "test_model.onnx.sha256"), test_pin().expected_sha256);
  EXPECT_TRUE(verify_installed_model(dir.path(), "test_model.onnx")) << "the next cull keeps it";
  bool logged = false;
  for (const auto& e : capture.events())
    logged |= e.message.find("model test_model already installed and verified (concurrent install won the race)") !=
              std::string::npos;
  EXPECT_TRUE(logged);
}

TEST(ModelInstaller, AnUnsafeFileNameIsRefusedBeforeAnything) {
  ObjectStorage storage;
  test_support::TempDir dir;
  RecordingSink sink;
  auto pin = test_pin();
  // Joined to the folder, this name would point outside it. The refusal comes before the first
  // event and the first request, so the sink stays empty as well.
  pin.local_filename = "../escape.onnx";
  const auto result = install(sink, dir.path(), storage.url("/models/exact"), pin);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "Failed to resolve path: invalid local_filename (rejected for path-traversal safety): ../escape.onnx");
  EXPECT_TRUE(sink.events().empty());
  EXPECT_EQ(storage.requests(), 0);
}

TEST(ModelInstaller, AFailedInstallLeavesAnEarlierCopy) {
  ObjectStorage storage;
  test_support::TempDir dir;
  RecordingSink sink;
  auto pin = test_pin();
  // Pins the digest of the other body first, so that a validly installed file exists which the
  // normal pin then rejects and replaces.
  pin.expected_sha256 = sha256_of(std::string(k_model_bytes, 'x'));
  ASSERT_TRUE(install(sink, dir.path(), storage.url("/models/other"), pin));
  const auto result = install(sink, dir.path(), storage.url("/models/exact"), test_pin());
  ASSERT_TRUE(result) << "the file there does not match this pin, so it downloads again";
  EXPECT_EQ(read_text(dir.path() / "test_model.onnx"), model_body());
  auto wrong = test_pin();
  // Has the length of a hex SHA-256 digest but does not match what the server sends, so the
  // install fails after the download, at the point where the earlier copy could be lost.
  wrong.expected_sha256 = std::string(64, 'a');
  ASSERT_FALSE(install(sink, dir.path(), storage.url("/models/other"), wrong));
  EXPECT_EQ(read_text(dir.path() / "test_model.onnx"), model_body()) << "the installed copy stays";
}

}  // namespace
}  // namespace imaging::model_install
