/*
 * Runs the HTTP client against a real server on loopback and checks redirects, time limits, body
 * bounds, uploads and the text of redacted errors. The fixture registers its routes, starts the
 * server and hands out URLs; a test then sends through one of the shared clients or through one
 * built from adjusted settings. Slow and endless routes stream their answers, so that the
 * different limits can be told apart. A transport failure comes back as an error value with a
 * kind, while an HTTP status such as 403 is still a response. The tests at the end check how the
 * session-windows URL is built and need no server.
 */
#include "http_client/http_client.hpp"

#include <atomic>
#include <fstream>
#include <random>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "error_redaction/network.hpp"
#include "support/loopback_server.hpp"

namespace {

using namespace std::chrono_literals;
using http_client::Client;
using http_client::ErrorKind;
using http_client::Request;
using http_client::Response;

// Twenty chunks of 8 bytes make a body of 160 bytes that takes at least a second to arrive, twice
// the short limit below.
constexpr int k_trickle_chunks = 20;
constexpr std::size_t k_trickle_chunk_bytes = 8;
constexpr auto k_trickle_gap = 50ms;         // 20 gaps: well over the short stall limit in total
constexpr auto k_short_stall_limit = 500ms;  // far above one gap (a loaded machine may pause), far below the stall
// What the endless answer sends at most, so that a client that does not stop
// at its bound ends the test instead of exhausting the machine.
constexpr std::size_t k_endless_cap = 256 * 1024 * 1024;
// The 16 MiB default bound is used up after 256 of these chunks, the cap only after 4096, so a
// client that reads on is easy to tell from one that stops.
constexpr std::size_t k_endless_chunk = 64 * 1024;

// Each test gets a fresh fixture, and with it its own server and byte counter.
class HttpClientTest : public testing::Test {
 protected:
  // All routes are in place before the server starts, so no request can meet a half-filled table.
  void SetUp() override {
    auto& routes = server_.routes();
    routes.Get("/target", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Probe", "yes");
      res.set_content("arrived", "text/plain");
    });
    routes.Get("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/target", 302); });
    // A 307 asks the client to repeat the same method and body at the new address, so an upload
    // client that followed it would send the photo again.
    routes.Put("/redirect", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/target", 307); });
    routes.Get("/forbidden", [](const httplib::Request&, httplib::Response& res) {
      res.status = 403;
      res.set_content("denied", "text/plain");
    });
    routes.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
        // The first bytes arrive promptly, so the client has the head and part of the body before
        // the silence; the test covers a stall in mid-transfer, not a slow first answer.
        sink.write("head", 4);
        pause(10s);  // longer than any test runs: only the client's stall limit ends this
        sink.done();
        return true;
      });
    });
    routes.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](std::size_t, httplib::DataSink& sink) {
        const std::string chunk(k_trickle_chunk_bytes, 't');
        for (int i = 0; i < k_trickle_chunks; ++i) {
          // Stops streaming when the client has gone away or the pause was cut short; returning
          // false makes the server drop the answer instead of ending it properly.
          if (!sink.write(chunk.data(), chunk.size()) || !pause(k_trickle_gap)) return false;
        }
        sink.done();
        return true;
      });
    });
    routes.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/json", [this](std::size_t, httplib::DataSink& sink) {
        const std::string chunk(k_endless_chunk, ' ');
        // The counter belongs to the fixture, not to the request, so a second request in the same
        // test would go on from where the first stopped.
        while (endless_sent_ < k_endless_cap) {
          if (!sink.write(chunk.data(), chunk.size())) return false;
          // Counted only after the write succeeded, so the total is what the server managed to
          // hand to the socket.
          endless_sent_ += chunk.size();
        }
        sink.done();
        return true;
      });
    });
    // Answers with exactly n bytes. The length is known in advance here, unlike with the streaming
    // routes.
    routes.Get("/sized", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.get_param_value("n")), 'x'), "application/octet-stream");
    });
    // Reflects the request back: the body as it came, the method and selected headers under X-Got-
    // names. The word (none) keeps a missing header apart from one sent empty.
    const auto echo = [](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Got-Method", req.method);
      for (const char* name : {"Content-MD5", "Content-Type", "Expect", "Authorization", "User-Agent"})
        res.set_header(std::string("X-Got-") + name, req.has_header(name) ? req.get_header_value(name) : "(none)");
      res.set_content(req.body, "application/octet-stream");
    };
    routes.Put("/echo", echo);
    routes.Post("/echo", echo);
    routes.Get("/echo", echo);
    server_.start();
  }

  bool pause(std::chrono::milliseconds duration) { return server_.pause(duration); }

  std::string url(std::string_view path) const { return server_.url(path); }

  // Starting point for requests of any method: only the URL is set, and tests that need PUT or
  // POST change the method afterwards.
  static Request get(std::string url) {
    Request request;
    request.url = std::move(url);
    return request;
  }

  // Uses EXPECT because ASSERT needs a function that returns void. The settings passed in are
  // expected to be valid.
  static Client client_with(http_client::ClientSettings settings) {
    auto built = Client::build(std::move(settings));
    EXPECT_TRUE(built);
    return std::move(built).value();
  }

  // Atomic because server threads add to it while the test thread reads it. It is declared before
  // server_ and so destroyed after it, which keeps it alive for handlers that still run while the
  // server goes down.
  std::atomic<std::size_t> endless_sent_{0};
  test_support::LoopbackServer server_;
};

TEST_F(HttpClientTest, ApiFollowsRedirectsToTheTarget) {
  const auto r = http_client::api().send(get(url("/redirect")));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body, "arrived");
  // The response names the address that finally answered, not the one that was asked for.
  EXPECT_EQ(r->url, url("/target"));
  EXPECT_EQ(r->header("x-probe"), "yes");  // headers of the final answer, any case
  EXPECT_EQ(r->header("location"), std::nullopt);
}

// Clients that do not follow redirects have to hand the 3xx answer to the caller as a success,
// with Location exactly as the server sent it, relative path included.
TEST_F(HttpClientTest, UploadAndTransferReturnTheRedirectItself) {
  Request put = get(url("/redirect"));
  put.method = "PUT";
  put.body = "photo bytes";
  const auto uploaded = http_client::upload().send(put);
  ASSERT_TRUE(uploaded);
  EXPECT_EQ(uploaded->status, 307);
  EXPECT_EQ(uploaded->header("Location"), "/target");

  const auto downloaded = http_client::transfer_no_redirect().send(get(url("/redirect")));
  ASSERT_TRUE(downloaded);
  EXPECT_EQ(downloaded->status, 302);
  EXPECT_EQ(downloaded->header("Location"), "/target");
}

TEST_F(HttpClientTest, StalledDownloadFailsWithTimeout) {
  auto settings = http_client::transfer_no_redirect_settings();
  // Only the stall limit is shortened. This client has no total time-out, so nothing else could
  // end the request before the server's 10 s pause is over.
  settings.read_timeout = k_short_stall_limit;
  const Client client = client_with(settings);
  const auto r = client.send(get(url("/stall?X-Amz-Signature=feedface")));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Timeout);
  // The expected text has the URL without its query, so the signature does not reach a message or
  // a log.
  EXPECT_EQ(error_redaction::sanitize_request_err(r.error()), "timeout error for " + url("/stall"));
}

TEST_F(HttpClientTest, SteadyTrickleOutlastsTheStallLimit) {
  auto settings = http_client::transfer_no_redirect_settings();
  // A gap of 50 ms stays below the 500 ms limit, but the whole body takes longer than that. The
  // transfer succeeds only if the limit starts anew with each arrival of data.
  settings.read_timeout = k_short_stall_limit;
  const Client client = client_with(settings);
  Request request = get(url("/trickle"));
  std::string received;
  int chunks = 0;
  int head_status = 0;
  // The sink gets the response head with each chunk and returns true to go on. It captures locals
  // by reference, so they have to outlive the send call.
  request.sink = [&](const Response& head, std::string_view chunk) {
    head_status = head.status;
    received.append(chunk);
    ++chunks;
    return true;
  };
  const auto r = client.send(request);
  ASSERT_TRUE(r) << error_redaction::sanitize_request_err(r.error());
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(head_status, 200);
  // Data given to a sink is not collected in the body as well.
  EXPECT_TRUE(r->body.empty());
  EXPECT_EQ(received, std::string(k_trickle_chunks * k_trickle_chunk_bytes, 't'));
  // More than one call shows that chunks are passed on as they arrive and not gathered first.
  EXPECT_GT(chunks, 1);
}

// The counterpart of the trickle test above: data keeps coming, but the total time-out does not
// start anew, so it ends the transfer after 500 ms of at least 1000.
TEST_F(HttpClientTest, TotalTimeoutEndsEvenASteadyTransfer) {
  auto settings = http_client::upload_settings();
  settings.total_timeout = k_short_stall_limit;
  const Client client = client_with(settings);
  // The address carries both a query and a fragment, and the redacted message has to drop both.
  const auto r = client.send(get(url("/trickle?X-Amz-Signature=feedface#part")));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(error_redaction::sanitize_request_err(r.error()), "timeout error for " + url("/trickle"));
}

TEST_F(HttpClientTest, ARequestsOwnTimeLimitEndsItOnTheSharedClient) {
  Request request = get(url("/stall"));
  // The shared api client has no stall limit, and the server would end this answer normally after
  // 10 s. Without the request's own limit, the send would succeed.
  request.time_limit = k_short_stall_limit;
  const auto r = http_client::api().send(request);  // whose own total time-out is 30 s
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Timeout);
}

TEST_F(HttpClientTest, ARequestsOwnTimeLimitReplacesAShorterTotalTimeout) {
  // The trickle takes about a second: over the client's total, well under the
  // request's own limit, which replaces the total for that request.
  auto settings = http_client::upload_settings();
  settings.total_timeout = k_short_stall_limit;
  const Client client = client_with(settings);
  Request request = get(url("/trickle"));
  // Leaves ample room for a slow machine; the test would fail if the smaller of the two limits
  // were used.
  request.time_limit = 20s;
  const auto r = client.send(request);
  ASSERT_TRUE(r) << error_redaction::sanitize_request_err(r.error());
  EXPECT_EQ(r->body, std::string(k_trickle_chunks * k_trickle_chunk_bytes, 't'));
}

// An answer that never ends costs the bound, not whatever arrives before a
// time-out: the client stops reading the moment the bound is passed.
TEST_F(HttpClientTest, AnEndlessAnswerIsRefusedAtTheBoundWithoutReadingOn) {
  const auto r = http_client::api().send(get(url("/endless?sig=1")));
  // Read right after the client returns, before the checks below, so it shows how far the server
  // had got when the client stopped.
  const std::size_t sent = endless_sent_.load();
  // The message reads the body only when the assertion fails, which is when the result does hold a
  // response.
  ASSERT_FALSE(r) << "took all " << r->body.size() << " bytes";
  EXPECT_EQ(r.error().kind, ErrorKind::Body);
  EXPECT_EQ(r.error().body_limit, http_client::k_default_max_body_bytes);
  EXPECT_EQ(error_redaction::sanitize_request_err(r.error()),
            "body error (response body exceeds 16777216 bytes) for " + url("/endless"));
  // The server got no further than the bound and what the two ends' socket
  // buffers hold (a few megabytes on loopback) when the client stopped.
  EXPECT_LT(sent, http_client::k_default_max_body_bytes + 16 * 1024 * 1024);
}

// One combination of bounds and body size, with the outcome expected from it.
struct BoundCase {
  // Becomes part of the test's name, so it has to be unique and made of letters and digits only.
  std::string name;
  std::size_t client_bound;
  // When set, it takes the place of the client's bound for this request; when empty, the client's
  // bound applies.
  std::optional<std::size_t> request_bound;
  std::size_t body;
  // The limit the error has to report, not the size of the body: 1001 bytes under a bound of 1000
  // give 1000.
  std::optional<std::size_t> refused_at;  // none: the body is kept whole
};

// The bound is inclusive: 1000 bytes pass under 1000 and 1001 do not. The last two rows show that
// a request's bound wins both ways: 100 refuses 101 bytes although the client allows 16 MiB, and
// 100,000 lets 70,000 through although the client allows 100. Neither the smaller nor the larger
// of the two is picked.
const std::vector<BoundCase> k_bound_cases = {
    {"BodyOfTheBoundIsKept", 1000, std::nullopt, 1000, std::nullopt},
    {"OneByteMoreIsRefused", 1000, std::nullopt, 1001, 1000},
    {"EmptyBodyUnderAZeroBound", 0, std::nullopt, 0, std::nullopt},
    {"RequestsSmallerBoundReplacesTheClients", http_client::k_default_max_body_bytes, 100, 101, 100},
    {"RequestsLargerBoundReplacesTheClients", 100, 100'000, 70'000, std::nullopt},
};

// Joins the server fixture with the parameter interface, so each row runs against a server of its
// own.
class ResponseBodyBound : public HttpClientTest, public testing::WithParamInterface<BoundCase> {};

TEST_P(ResponseBodyBound, KeepsTheBodyOrRefusesItAtTheBound) {
  auto settings = http_client::api_settings();
  settings.max_body_bytes = GetParam().client_bound;
  const Client client = client_with(settings);
  Request request = get(url("/sized?n=" + std::to_string(GetParam().body)));
  request.max_body_bytes = GetParam().request_bound;
  const auto r = client.send(request);
  // The row decides which half of the test applies; a kept body ends here, so the checks below
  // deal with refusals alone.
  if (!GetParam().refused_at) {
    ASSERT_TRUE(r) << error_redaction::sanitize_request_err(r.error());
    EXPECT_EQ(r->body.size(), GetParam().body);
    return;
  }
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Body);
  EXPECT_EQ(r.error().body_limit, GetParam().refused_at);
  EXPECT_EQ(error_redaction::sanitize_request_err(r.error()),
            "body error (response body exceeds " + std::to_string(*GetParam().refused_at) + " bytes) for " +
                url("/sized"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ResponseBodyBound, testing::ValuesIn(k_bound_cases),
                         [](const auto& info) { return info.param.name; });

// Covers silence before the first byte of an answer, whereas the stall route falls silent after
// the head.
TEST_F(HttpClientTest, APutToAPeerThatNeverAnswersEndsWithATimeout) {
  test_support::SilentListener peer;
  Request request = get(peer.url("/photo.jpg?X-Amz-Signature=feedface"));
  request.method = "PUT";
  request.body = std::string(64 * 1024, 'p');

  // Ended by the stall limit of the upload client's settings...
  auto settings = http_client::upload_settings();
  // The upload client's 30 s total time-out stays in force, so the shortened stall limit has to be
  // what ends the request.
  settings.read_timeout = k_short_stall_limit;
  const auto stalled = client_with(settings).send(request);
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error().kind, ErrorKind::Timeout);
  EXPECT_EQ(error_redaction::sanitize_request_err(stalled.error()), "timeout error for " + peer.url("/photo.jpg"));

  // ... or by the request's own time limit on the shared upload client.
  request.time_limit = k_short_stall_limit;
  // The shared client's own limits are 60 s for a stall and 30 s in total, so here the request's
  // 500 ms comes first.
  const auto timed_out = http_client::upload().send(request);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().kind, ErrorKind::Timeout);
}

TEST_F(HttpClientTest, SinkRefusingDataAbortsWithBodyError) {
  Request request = get(url("/trickle"));
  // Refuses the very first chunk. The caller's wish to stop is reported as a body error, just like
  // an answer over its bound.
  request.sink = [](const Response&, std::string_view) { return false; };
  const auto r = http_client::transfer_no_redirect().send(request);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Body);
}

TEST_F(HttpClientTest, RefusedConnectionIsAConnectError) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(test_support::closed_loopback_port()) + "/x";
  // The query is added to the request only, so comparing with the bare address below shows that
  // the message leaves it out.
  const auto r = http_client::api().send(get(refused + "?sig=1"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::Connect);
  EXPECT_EQ(error_redaction::sanitize_request_err(r.error()), "connect error for " + refused);
}

// The exchange itself worked, so send succeeds and keeps the body for the caller. Turning the
// status into an error is a separate step that the caller has to ask for.
TEST_F(HttpClientTest, ForbiddenIsAResponseThatBecomesAStatusError) {
  const auto r = http_client::api().send(get(url("/forbidden?X-Amz-Signature=feedface")));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 403);
  EXPECT_EQ(r->body, "denied");
  const auto checked = r->error_for_status();
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().kind, ErrorKind::Status);
  EXPECT_EQ(checked.error().status, 403);
  EXPECT_EQ(error_redaction::sanitize_request_err(checked.error()),
            "network error (403 Forbidden) for " + url("/forbidden"));

  const auto ok = http_client::api().send(get(url("/target")));
  ASSERT_TRUE(ok);
  // For a 200 the same check reports success, so callers can apply it to each response.
  EXPECT_TRUE(ok->error_for_status());
}

// The file is streamed from its path, and the echo route shows what really arrived: the bytes, the
// method and which headers came along.
TEST_F(HttpClientTest, PutStreamsAFileBodyWithOnlyTheCallersHeaders) {
  const auto path = std::filesystem::path(testing::TempDir()) / "http_client_upload.bin";
  std::string content(300 * 1024, '\0');
  std::mt19937 random(7);
  // The cast keeps the low byte of each number, so zeros and line breaks occur and a body handled
  // as text would be damaged. The fixed seed gives the same content on each run.
  for (char& c : content) c = static_cast<char>(random());
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // client opens it.
  std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));

  Request request = get(url("/echo"));
  request.method = "PUT";
  request.body_file = path;
  request.headers = {{"Content-MD5", "1B2M2Y8AsgTpgAmY7PhCfg=="}};
  const auto r = http_client::upload().send(request);
  // Comes after the send, which needs the file, and before the assertions, which could leave the
  // test early and the file behind.
  std::filesystem::remove(path);
  ASSERT_TRUE(r) << error_redaction::sanitize_request_err(r.error());
  EXPECT_EQ(r->header("X-Got-Method"), "PUT");
  EXPECT_EQ(r->header("X-Got-Content-MD5"), "1B2M2Y8AsgTpgAmY7PhCfg==");
  // A presigned signature may cover these; nothing may be added on our side.
  EXPECT_EQ(r->header("X-Got-Content-Type"), "(none)");
  EXPECT_EQ(r->header("X-Got-Expect"), "(none)");
  EXPECT_EQ(r->header("X-Got-User-Agent"), "(none)");
  EXPECT_EQ(r->body.size(), content.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print 300 KiB of binary data; the size
  // check above already tells a short body from an altered one.
  EXPECT_TRUE(r->body == content);
}

// The headers the caller sets have to arrive unchanged, and the body has to stay as written,
// without being parsed or formatted anew.
TEST_F(HttpClientTest, PostsJsonWithBearerToken) {
  Request request = get(url("/echo"));
  request.method = "POST";
  request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer abc"}};
  request.body = R"({"k":1})";
  const auto r = http_client::api().send(request);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->header("X-Got-Method"), "POST");
  EXPECT_EQ(r->header("X-Got-Content-Type"), "application/json");
  EXPECT_EQ(r->header("X-Got-Authorization"), "Bearer abc");
  EXPECT_EQ(r->body, R"({"k":1})");
}

// Errors in the request's parts are of kind Builder, while an unreadable body file counts as Body.
// The requests differ in one point each, so the kind can be traced to it.
TEST_F(HttpClientTest, RequestsThatCannotBeBuiltFailBeforeSending) {
  Request injected = get(url("/echo"));
  // A line break inside the value would end this header and start a second one, X-Admin, so the
  // value has to be refused as a whole.
  injected.headers = {{"X-Note", "a\r\nX-Admin: 1"}};
  Request bad_name = get(url("/echo"));
  // HTTP does not allow a blank in a header name.
  bad_name.headers = {{"Bad Name", "v"}};
  Request bad_method = get(url("/echo"));
  // A blank in the method would shift the parts of the request line, which blanks separate.
  bad_method.method = "GET /x";
  Request missing_file = get(url("/echo"));
  missing_file.method = "PUT";
  missing_file.body_file = std::filesystem::path(testing::TempDir()) / "no-such-upload.bin";
  const std::vector<std::pair<Request, ErrorKind>> cases = {{injected, ErrorKind::Builder},
                                                            {bad_name, ErrorKind::Builder},
                                                            {bad_method, ErrorKind::Builder},
                                                            {get("ftp://127.0.0.1/x"), ErrorKind::Builder},
                                                            {get("http://[::1"), ErrorKind::Builder},
                                                            {missing_file, ErrorKind::Body}};
  for (const auto& [request, kind] : cases) {
    const auto r = http_client::api().send(request);
    // ASSERT ends the test at the first request that wrongly succeeds, because reading an error
    // from a success makes no sense.
    ASSERT_FALSE(r) << request.url;
    EXPECT_EQ(r.error().kind, kind) << request.url;
  }
}

TEST(HttpClientBuild, BadSettingsFailAndFallBackToDefaults) {
  http_client::ClientSettings settings = http_client::api_settings();
  // A negative duration cannot be a time-out, so building has to fail instead of taking it as "no
  // limit" or as already over.
  settings.total_timeout = -1ms;
  const auto built = Client::build(settings);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().kind, ErrorKind::Builder);
  // No request is involved yet, so the message has no address to name.
  EXPECT_EQ(error_redaction::sanitize_request_err(built.error()), "builder error");

  // The fallback drops all the given settings, not just the bad one: the 30 s total time-out and
  // the connect time-out are gone, and redirects are followed.
  const Client fallback = http_client::build_or_default(settings, "failed to build HTTP client");
  EXPECT_FALSE(fallback.settings().total_timeout);
  EXPECT_FALSE(fallback.settings().connect_timeout);
  EXPECT_FALSE(fallback.settings().read_timeout);
  EXPECT_TRUE(fallback.settings().follow_redirects);
}

// Eight threads ask for the same shared client at once; equal addresses show that all of them got
// one instance.
TEST(HttpClientShared, EachIsBuiltOnceWithItsSettings) {
  // Each thread writes only its own slot, so no lock is needed, and the slots are read only after
  // all threads have been joined.
  std::vector<const Client*> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = &http_client::transfer_no_redirect(); });
  for (auto& t : threads) t.join();
  for (const Client* c : seen) EXPECT_EQ(c, seen.front());

  const auto& transfer = http_client::transfer_no_redirect().settings();
  EXPECT_EQ(transfer.connect_timeout, 10s);
  EXPECT_EQ(transfer.tcp_keepalive, 30s);
  // A large transfer may take as long as it needs while data keeps coming; the 60 s stall limit is
  // what ends a dead one.
  EXPECT_FALSE(transfer.total_timeout);
  EXPECT_EQ(transfer.read_timeout, 60s);
  EXPECT_FALSE(transfer.follow_redirects);
  const auto& api = http_client::api().settings();
  EXPECT_EQ(api.total_timeout, 30s);
  // Answers to api calls are limited by the total of 30 s alone, with no separate limit for a
  // pause in between.
  EXPECT_FALSE(api.read_timeout);
  EXPECT_TRUE(api.follow_redirects);
  EXPECT_FALSE(http_client::upload().settings().follow_redirects);
  EXPECT_EQ(http_client::upload().settings().total_timeout, 30s);
  EXPECT_EQ(http_client::upload().settings().read_timeout, 60s);
  for (const Client* client : {&http_client::api(), &http_client::upload(), &http_client::transfer_no_redirect()})
    EXPECT_EQ(client->settings().max_body_bytes, http_client::k_default_max_body_bytes);
}

// Six threads send ten requests each, and every one of them goes through a redirect, so the client
// also handles the second hop under load.
TEST_F(HttpClientTest, ConcurrentRequestsShareOneClient) {
  std::atomic<int> ok{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        const auto r = http_client::api().send(get(url("/redirect")));
        // The threads only count full successes, and the single check comes after the joins. A
        // failed or mixed-up answer shows as a total below 60.
        if (r && r->status == 200 && r->body == "arrived") ++ok;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 60);
}

// A base address and an engagement id, with the URL expected from them; an empty expectation means
// that the pair has to be refused.
struct SessionUrlCase {
  std::string name;
  std::string base;
  std::string id;
  std::optional<std::string> expected;
};

// Contains the id Eng-42_a, so it fits only rows that use this id. It has to stay above the table,
// whose rows are built from it when the program starts.
const std::string k_suffix = "/api/photographer/engagements/Eng-42_a/mobile-session-windows";

// Blanks around the base are trimmed first, then one trailing slash goes: two slashes leave one
// behind. Ids of up to 128 characters pass and 129 do not. Dots, blanks, slashes and non-ASCII
// bytes are refused, not escaped, so an id cannot change the path.
const std::vector<SessionUrlCase> k_session_url_cases = {
    {"PlainBase", "https://api.example.com", "Eng-42_a", "https://api.example.com" + k_suffix},
    {"TrailingSlashRemoved", "https://api.example.com/", "Eng-42_a", "https://api.example.com" + k_suffix},
    {"OnlyOneSlashRemoved", "https://api.example.com//", "Eng-42_a", "https://api.example.com/" + k_suffix},
    {"BaseWithPath", "https://h.example/v2/", "Eng-42_a", "https://h.example/v2" + k_suffix},
    {"BaseTrimmed", " \thttps://api.example.com/\n", "Eng-42_a", "https://api.example.com" + k_suffix},
    {"EmptyBase", "", "Eng-42_a", std::nullopt},
    {"BlankBase", "  \n", "Eng-42_a", std::nullopt},
    {"LongestId", "https://h", std::string(128, 'a'),
     "https://h/api/photographer/engagements/" + std::string(128, 'a') + "/mobile-session-windows"},
    {"IdTooLong", "https://h", std::string(129, 'a'), std::nullopt},
    {"EmptyId", "https://h", "", std::nullopt},
    {"IdWithDot", "https://h", "a.b", std::nullopt},
    {"IdWithBlank", "https://h", "a b", std::nullopt},
    {"IdWithSlash", "https://h", "a/../b", std::nullopt},
    {"IdWithNonAscii", "https://h", "caf\xC3\xA9", std::nullopt},
};

class MobileSessionWindowsUrl : public testing::TestWithParam<SessionUrlCase> {};
TEST_P(MobileSessionWindowsUrl, BuildsOrRefuses) {
  // The function takes the id first and the base second, the reverse of their order in the table.
  EXPECT_EQ(http_client::mobile_session_windows_url(GetParam().id, GetParam().base), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, MobileSessionWindowsUrl, testing::ValuesIn(k_session_url_cases),
                         [](const auto& info) { return info.param.name; });

// Uses the form without a base argument, which relies on the address this build provides.
TEST(MobileSessionWindowsUrlOfThisBuild, RefusesBadIdsAndUsesTheResourcePath) {
  EXPECT_EQ(http_client::mobile_session_windows_url("a.b"), std::nullopt);
  const auto url = http_client::mobile_session_windows_url("Eng-42_a");
  // A build may have no usable base and then yields no URL, which is accepted here. When there is
  // one, only its end is checked, since the host depends on the build.
  if (url) {
    EXPECT_TRUE(url->ends_with(k_suffix)) << *url;
  }
}

}  // namespace
