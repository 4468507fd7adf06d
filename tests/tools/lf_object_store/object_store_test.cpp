/*
 * Runs the object store on a loopback port and drives it over real HTTP, then compares three views
 * of each request: the answer the client got, the store's log and the objects it kept. Most tests
 * build their own store, call start() before asking for a URL, script faults ahead of the PUTs
 * they should hit, and send bodies through the put() and post() helpers. Two case tables feed the
 * parameterised tests, one for signed PUTs and one for refused presign calls. The last test
 * launches the standalone program as a child process and talks to it through the port it prints.
 */
#include "tools/lf_object_store/object_store.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "tools/lf_object_store/digests.hpp"

namespace lf_object_store {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

const std::string k_body = "the bytes of a gallery photo";
const std::string k_other = "some other bytes";

// Cuts the store's base URL off the front of `url`, since the client takes host and port
// separately from path and query; `url` must therefore come from this same store. Each call opens
// its own client. Passing nullopt leaves the Content-MD5 header out altogether, which is different
// from sending it empty.
httplib::Result put(const ObjectStore& store, const std::string& url, const std::string& body,
                    const std::optional<std::string>& content_md5) {
  httplib::Client client(store.base_url());
  client.set_read_timeout(10, 0);
  httplib::Headers headers;
  if (content_md5) headers.emplace("Content-MD5", *content_md5);
  return client.Put(url.substr(store.base_url().size()), headers, body, "image/jpeg");
}

httplib::Result post(const ObjectStore& store, const std::string& path, const json& body) {
  httplib::Client client(store.base_url());
  return client.Post(path, body.dump(), "application/json");
}

// Changes the last character to one it surely was not: '0' becomes '1', anything else becomes '0'.
// This breaks the signature only while the signature is the last query parameter, as the header
// lays it out.
std::string tampered(std::string url) {
  url.back() = url.back() == '0' ? '1' : '0';
  return url;
}

struct PutCase {
  // Becomes part of the test's id, so it has to be unique in its table and made of letters and
  // digits.
  std::string name;
  // The URL (presigned for `k_body`'s MD5 unless it says otherwise), the
  // header and the body sent.
  std::function<std::string(const ObjectStore&)> url;
  std::optional<std::string> content_md5;
  std::string body;
  int status;
  std::string code;  // the S3 error code in the answer's body, "" for none
};

// The URLs are built by functions because they depend on a running store: its port, its signing
// key and its token exist only per instance. The table copies `k_body` and `k_other` while it is
// initialised, so both must stay defined above it.
const std::vector<PutCase> k_put_cases = {
    {"Signed", [](const ObjectStore& s) { return s.presign_put("g/a.jpg", md5_base64(k_body)); }, md5_base64(k_body),
     k_body, 200, ""},
    {"SignatureTampered", [](const ObjectStore& s) { return tampered(s.presign_put("g/a.jpg", md5_base64(k_body))); },
     md5_base64(k_body), k_body, 403, "SignatureDoesNotMatch"},
    {"OtherContentMd5ThanSigned", [](const ObjectStore& s) { return s.presign_put("g/a.jpg", md5_base64(k_body)); },
     md5_base64(k_other), k_other, 403, "SignatureDoesNotMatch"},
    {"NoContentMd5", [](const ObjectStore& s) { return s.presign_put("g/a.jpg", md5_base64(k_body)); }, std::nullopt,
     k_body, 403, "SignatureDoesNotMatch"},
    {"BodyNotTheSignedOne", [](const ObjectStore& s) { return s.presign_put("g/a.jpg", md5_base64(k_body)); },
     md5_base64(k_body), k_other, 400, "BadDigest"},
    {"Expired", [](const ObjectStore& s) { return s.presign_put("g/a.jpg", md5_base64(k_body), 0s); },
     md5_base64(k_body), k_body, 403, "AccessDenied"},
    {"OtherKeyThanSigned",
     [](const ObjectStore& s) {
       std::string url = s.presign_put("g/a.jpg", md5_base64(k_body));
       // Swaps six characters for six, so only the key changes and the query still carries the
       // signature made for the old path.
       return url.replace(url.find("/a.jpg"), 6, "/b.jpg");
     },
     md5_base64(k_body), k_body, 403, "SignatureDoesNotMatch"},
    {"ForeignToken",
     [](const ObjectStore& s) {
       std::string url = s.presign_put("g/a.jpg", md5_base64(k_body));
       // The signature covers method, path, MD5 and expiry but not the token, so this URL is still
       // correctly signed. The distinct error code shows that the token is checked by itself.
       return url.replace(url.find(s.url_secret()), s.url_secret().size(), "lfsecretforged");
     },
     md5_base64(k_body), k_body, 403, "InvalidAccessKeyId"},
    {"NoQuery",
     [](const ObjectStore& s) {
       const std::string url = s.presign_put("g/a.jpg", md5_base64(k_body));
       return url.substr(0, url.find('?'));
     },
     md5_base64(k_body), k_body, 403, "AccessDenied"},
};

class ObjectStorePut : public testing::TestWithParam<PutCase> {};

TEST_P(ObjectStorePut, AnswersAndStoresOnlyWhatWasSigned) {
  ObjectStore store;
  store.start();
  const auto& c = GetParam();
  const auto result = put(store, c.url(store), c.body, c.content_md5);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, c.status);
  const auto stored = store.object("g/a.jpg");
  if (c.status == 200) {
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->bytes, k_body);
    EXPECT_EQ(stored->content_md5, md5_base64(k_body));
    // 32 hex digits of an MD5 plus the two quotes around them make 34.
    EXPECT_EQ(result->get_header_value("ETag").size(), 34u);
  } else {
    EXPECT_FALSE(stored);
    EXPECT_NE(result->body.find("<Code>" + c.code + "</Code>"), std::string::npos) << result->body;
  }
  const auto logged = store.requests("PUT");
  // Exactly one entry, because each case has a store of its own.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].status, c.status);
  // Holds for refused requests too: the body is read and hashed whatever the answer will be.
  EXPECT_EQ(logged[0].body_md5, md5_base64(c.body));
  // Asks in lower case for a header sent as "Content-MD5", so the case-insensitive lookup is
  // tested as well. A header that was not sent reads as "", matching value_or("").
  EXPECT_EQ(logged[0].header("content-md5"), c.content_md5.value_or(""));
}

INSTANTIATE_TEST_SUITE_P(Cases, ObjectStorePut, testing::ValuesIn(k_put_cases),
                         [](const auto& info) { return info.param.name; });

TEST(ObjectStoreFaults, ScriptedAnswersApplyPerKeyInOrderThenTheStoreAnswersItself) {
  ObjectStore store;
  store.start();
  const std::string md5 = md5_base64(k_body);
  store.script("g/a.jpg", Fault::answer(503, 2));
  store.script("g/a.jpg", Fault::answer(429));
  // The client does not follow redirects by default, so the 307 itself comes back and nothing
  // tries to connect to the target.
  store.script("g/a.jpg", Fault::redirect("http://127.0.0.1:1/elsewhere"));
  const std::string url = store.presign_put("g/a.jpg", md5);

  std::vector<int> statuses;
  // Five PUTs walk through the whole queue: two take the 503 fault, one the 429, one the redirect,
  // and the fifth finds the queue empty and is stored.
  for (int i = 0; i < 5; ++i) {
    const auto result = put(store, url, k_body, md5);
    ASSERT_TRUE(result);
    statuses.push_back(result->status);
    if (result->status == 307) {
      EXPECT_EQ(result->get_header_value("Location"), "http://127.0.0.1:1/elsewhere");
    }
  }
  EXPECT_EQ(statuses, (std::vector<int>{503, 503, 429, 307, 200}));
  ASSERT_TRUE(store.object("g/a.jpg"));
  // Only successful PUTs count, so the four faulted ones leave no trace here.
  EXPECT_EQ(store.object("g/a.jpg")->puts, 1);
  // The wildcard serves every key whose own script is spent, each time.
  store.script("*", Fault::answer(403, Fault::k_always));
  // The key's own queue was used up by the loop above, so this URL, which has just worked, now
  // falls to the wildcard.
  EXPECT_EQ(put(store, url, k_body, md5)->status, 403);
  for (int i = 0; i < 2; ++i) {
    const auto other = put(store, store.presign_put("g/b.jpg", md5), k_body, md5);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 403);
  }
  // A `k_always` fault never runs out by itself; without this the next PUT would get 403 again.
  store.clear_script();
  EXPECT_EQ(put(store, store.presign_put("g/b.jpg", md5), k_body, md5)->status, 200);
}

TEST(ObjectStoreFaults, ADroppedConnectionGetsNoAnswerAndStoresNothing) {
  ObjectStore store;
  store.start();
  const std::string md5 = md5_base64(k_body);
  store.script("g/a.jpg", Fault::drop());
  const std::string url = store.presign_put("g/a.jpg", md5);
  const auto dropped = put(store, url, k_body, md5);
  EXPECT_FALSE(dropped);
  EXPECT_FALSE(store.object("g/a.jpg"));
  // The fault was queued for one request, so the same URL works on the second try.
  const auto again = put(store, url, k_body, md5);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
  const auto logged = store.requests("PUT");
  // Two entries: the dropped request is logged too, and the client did not quietly resend it.
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].status, 0);
}

TEST(ObjectStoreFaults, AStallHoldsTheAnswerAndAStopCutsItShort) {
  // Held by pointer so that the test can destroy the store while a request is still stalled.
  auto store = std::make_unique<ObjectStore>();
  store->start();
  const std::string md5 = md5_base64(k_body);
  store->script("g/a.jpg", Fault::stall_for(300ms));
  const auto start = std::chrono::steady_clock::now();
  const auto stalled = put(*store, store->presign_put("g/a.jpg", md5), k_body, md5);
  ASSERT_TRUE(stalled);
  EXPECT_EQ(stalled->status, 200);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);

  store->script("g/b.jpg", Fault::stall_for(60s));
  const std::string url = store->presign_put("g/b.jpg", md5);
  // The first PUT already raised the peak to 1. Without this reset the wait loop below would end
  // at once, perhaps before the second PUT has reached the store.
  store->clear_requests();
  // put() uses the store only to build its client and path. That is over once the server has seen
  // the headers, so destroying the store later does not pull it from under this thread.
  auto pending = std::async(std::launch::async, [&] { return put(*store, url, k_body, md5); });
  while (store->peak_puts_in_flight() < 1) std::this_thread::sleep_for(5ms);
  std::this_thread::sleep_for(50ms);  // into the stall
  const auto stopping = std::chrono::steady_clock::now();
  store.reset();
  // Far below the 60 s stall, so waiting the stall out would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 10s);
  // Joins the thread; whether the client got an answer or an error is left open.
  pending.get();
}

TEST(ObjectStoreFaults, AStopClosesIdleKeptAliveConnectionsAndReturnsAtOnce) {
  ObjectStore store;
  store.start();
  const std::string md5 = md5_base64(k_body);
  // Each client keeps its connection open and idle after one PUT, as an
  // uploader between batches does; the store's keep-alive time-out is 30 s.
  std::vector<std::unique_ptr<httplib::Client>> clients;
  for (int i = 0; i < 3; ++i) {
    auto client = std::make_unique<httplib::Client>(store.base_url());
    client->set_keep_alive(true);
    const std::string url = store.presign_put("g/idle" + std::to_string(i) + ".jpg", md5);
    ASSERT_EQ(client->Put(url.substr(store.base_url().size()), {{"Content-MD5", md5}}, k_body, "image/jpeg")->status,
              200);
    // Keeps the client, and with it the open connection, alive beyond the loop body.
    clients.push_back(std::move(client));
  }
  const auto stopping = std::chrono::steady_clock::now();
  store.stop();
  // Well under the 30 s keep-alive time-out, so a stop that waited for idle connections to expire
  // would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - stopping, 5s);
  // The kept connection is gone and nothing listens any more.
  const std::string url = store.presign_put("g/after.jpg", md5);
  EXPECT_FALSE(clients.front()->Put(url.substr(store.base_url().size()), {{"Content-MD5", md5}}, k_body, "image/jpeg"));
}

TEST(ObjectStoreInFlight, CountsThePutsBetweenTheirHeadersAndTheirAnswer) {
  ObjectStore store;
  store.start();
  const std::string md5 = md5_base64(k_body);
  // The stall makes the six PUTs overlap: all of them must arrive within 400 ms for the peak to
  // reach 6. The default of 32 serving threads leaves room for that.
  store.script("*", Fault::stall_for(400ms, Fault::k_always));
  std::vector<std::future<httplib::Result>> calls;
  for (int i = 0; i < 6; ++i) {
    const std::string url = store.presign_put("g/" + std::to_string(i) + ".jpg", md5);
    // Captures `url` and `md5` by value because `url` dies with each loop pass while the call is
    // still running.
    calls.push_back(std::async(std::launch::async, [&store, url, md5] { return put(store, url, k_body, md5); }));
  }
  for (auto& call : calls) EXPECT_EQ(call.get()->status, 200);
  EXPECT_EQ(store.peak_puts_in_flight(), 6);
  EXPECT_EQ(store.objects().size(), 6u);

  // Resets the peak as well as the log, so the counts below cover only the sequential PUTs. Stored
  // objects stay.
  store.clear_requests();
  store.clear_script();
  httplib::Client client(store.base_url());  // one kept-alive connection, one PUT at a time
  for (int i = 0; i < 3; ++i) {
    const std::string url = store.presign_put("g/seq.jpg", md5);
    EXPECT_EQ(client.Put(url.substr(store.base_url().size()), {{"Content-MD5", md5}}, k_body, "image/jpeg")->status,
              200);
  }
  EXPECT_EQ(store.peak_puts_in_flight(), 1);
  EXPECT_EQ(store.requests().size(), 3u);
}

// Takes size and MD5 from the same body, so the entry is consistent by construction. Optional
// fields are left for the caller to add.
json presign_file(const std::string& filename, const std::string& body) {
  return {{"filename", filename}, {"contentType", "image/jpeg"}, {"sizeBytes", body.size()},
          {"contentMd5", md5_base64(body)}};
}

TEST(ObjectStoreGallery, PresignUploadAndCompleteConfirmOnlyTheStoredPhotos) {
  ObjectStore store;
  store.start();
  json first = presign_file("IMG_0001.JPG", k_body);
  first["studentId"] = "s-ada";
  first["manualStudentOverride"] = true;
  const auto presigned = post(store, "/api/galleries/gal-1/photos/presign",
                              {{"files", {first, presign_file("IMG_0002.jpg", k_other)}}});
  ASSERT_TRUE(presigned);
  ASSERT_EQ(presigned->status, 200) << presigned->body;
  const json slots = json::parse(presigned->body)["data"];
  ASSERT_EQ(slots.size(), 2u);
  for (const char* key : {"photoId", "s3Key", "presignedUrl", "contentMd5", "expiresAt"})
    EXPECT_TRUE(slots[0].contains(key)) << key;
  EXPECT_EQ(slots[0]["contentMd5"], md5_base64(k_body));
  EXPECT_EQ(slots[1]["contentMd5"], md5_base64(k_other));
  EXPECT_NE(slots[0]["photoId"], slots[1]["photoId"]);
  const std::string id_a = slots[0]["photoId"];
  const std::string id_b = slots[1]["photoId"];
  EXPECT_EQ(store.photo(id_a)->student_id, "s-ada");
  EXPECT_TRUE(store.photo(id_a)->manual_student_override);
  EXPECT_FALSE(store.photo(id_b)->student_id);

  ASSERT_EQ(put(store, slots[0]["presignedUrl"], k_body, md5_base64(k_body))->status, 200);
  const auto completed =
      post(store, "/api/galleries/gal-1/photos/complete", {{"photoIds", {id_a, id_b, "cph-nobody"}}});
  ASSERT_EQ(completed->status, 200) << completed->body;
  const json answer = json::parse(completed->body);
  EXPECT_EQ(answer["meta"]["confirmed"], json::array({id_a}));
  // Array comparison is order-sensitive, so skips must follow the order of the request. The second
  // photo exists but was never uploaded, the third id was never created, and both give the same
  // reason.
  EXPECT_EQ(answer["meta"]["skipped"], json::parse(R"([{"id":")" + id_b + R"(","reason":"not_found"},
                                                       {"id":"cph-nobody","reason":"not_found"}])"));
  EXPECT_EQ(answer["data"]["id"], "gal-1");
  // Two photos were presigned but one confirmed, and only that one counts.
  EXPECT_EQ(answer["data"]["photoCount"], 1);
  // Another gallery does not reach this one's photos; a second confirm is a skip.
  EXPECT_EQ(json::parse(post(store, "/api/galleries/gal-2/photos/complete", {{"photoIds", {id_a}}})->body)["meta"]
                ["skipped"][0]["reason"],
            "not_found");
  EXPECT_EQ(json::parse(post(store, "/api/galleries/gal-1/photos/complete", {{"photoIds", {id_a}}})->body)["meta"]
                ["skipped"][0]["reason"],
            "already_uploaded");

  // A replacement is signed for its new bytes, to the photo's own key.
  const auto replaced = post(store, "/api/galleries/gal-1/photos/replace-presign",
                             {{"files",
                               {{{"photoId", id_a}, {"contentType", "image/jpeg"}, {"sizeBytes", k_other.size()},
                                 {"contentMd5", md5_base64(k_other)}},
                                {{"photoId", "cph-nobody"}, {"contentType", "image/jpeg"}, {"sizeBytes", 1},
                                 {"contentMd5", md5_base64("x")}}}}});
  ASSERT_EQ(replaced->status, 200) << replaced->body;
  const json replacement = json::parse(replaced->body)["data"]["slots"];
  // Two ids were asked for; the unknown one is left out and does not fail the call.
  ASSERT_EQ(replacement.size(), 1u);
  EXPECT_EQ(replacement[0]["photoId"], id_a);
  EXPECT_EQ(replacement[0]["s3Key"], slots[0]["s3Key"]);
  // The old bytes with their own matching MD5 are refused, since this URL is signed for the new
  // MD5.
  EXPECT_EQ(put(store, replacement[0]["presignedUrl"], k_body, md5_base64(k_body))->status, 403);
  EXPECT_EQ(put(store, replacement[0]["presignedUrl"], k_other, md5_base64(k_other))->status, 200);
  EXPECT_EQ(store.object(slots[0]["s3Key"])->bytes, k_other);
}

struct PresignCase {
  std::string name;
  json body;
  std::string issue_path;  // the first issue's path, as JSON text
};

// The inner braces make a one-element array, hence the index 0 in the expected issue paths.
json files_with(json file) { return {{"files", {std::move(file)}}}; }

// Works on a copy, so `k_file` stays intact. Adds the key when it is absent, as with "studentId".
json with(json file, const std::string& key, json value) {
  file[key] = std::move(value);
  return file;
}

// A valid entry that the cases spoil in one field each, so the first issue can only be about that
// field. It must be defined before the table that copies it.
const json k_file = presign_file("IMG_0001.JPG", k_body);

// Limits are probed one step outside: 201 files against 200, and 104857601 bytes, which is 100 x
// 1024 x 1024 + 1. The long name has 252 + 5 = 257 characters. The hex MD5 has 32 characters where
// Base64 of 16 bytes has 24. "e" followed by U+0301 is the decomposed form of a letter that NFC
// writes as one code point.
const std::vector<PresignCase> k_presign_cases = {
    {"NoFiles", {{"files", json::array()}}, R"(["files"])"},
    {"TooManyFiles", {{"files", json(std::vector<json>(201, k_file))}}, R"(["files"])"},
    {"NotJson", "not json", R"(["files"])"},
    {"SlashInName", files_with(with(k_file, "filename", "a/b.jpg")), R"(["files",0,"filename"])"},
    {"OnlyDots", files_with(with(k_file, "filename", "...")), R"(["files",0,"filename"])"},
    {"ControlCharacter", files_with(with(k_file, "filename", "a\tb.jpg")), R"(["files",0,"filename"])"},
    {"BidiOverride", files_with(with(k_file, "filename", "a\u202Eb.jpg")), R"(["files",0,"filename"])"},
    {"NotNfc", files_with(with(k_file, "filename", "e\u0301.jpg")), R"(["files",0,"filename"])"},
    {"NameTooLong", files_with(with(k_file, "filename", std::string(252, 'a') + ".jpeg")),
     R"(["files",0,"filename"])"},
    {"Gif", files_with(with(k_file, "contentType", "image/gif")), R"(["files",0,"contentType"])"},
    {"EmptyFile", files_with(with(k_file, "sizeBytes", 0)), R"(["files",0,"sizeBytes"])"},
    {"Over100MiB", files_with(with(k_file, "sizeBytes", 104857601)), R"(["files",0,"sizeBytes"])"},
    {"HexMd5", files_with(with(k_file, "contentMd5", "0123456789abcdef0123456789abcdef")),
     R"(["files",0,"contentMd5"])"},
    {"NullStudent", files_with(with(k_file, "studentId", nullptr)), R"(["files",0,"studentId"])"},
};

class ObjectStorePresign : public testing::TestWithParam<PresignCase> {};

TEST_P(ObjectStorePresign, RefusesAFileTheServiceWouldRefuseAndCreatesNothing) {
  ObjectStore store;
  store.start();
  const auto& c = GetParam();
  // Does not go through post(), which would dump the "not json" string with quotes around it and
  // so turn it into valid JSON. String bodies are sent raw here.
  httplib::Client client(store.base_url());
  const auto result = client.Post("/api/galleries/gal-1/photos/presign",
                                  c.body.is_string() ? c.body.get<std::string>() : c.body.dump(), "application/json");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 400);
  const json error = json::parse(result->body)["error"];
  EXPECT_EQ(error["code"], "VALIDATION_ERROR");
  // Compares parsed values, so the file index has to be a number, not the text "0".
  EXPECT_EQ(error["issues"][0]["path"], json::parse(c.issue_path));
  EXPECT_TRUE(store.photos().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, ObjectStorePresign, testing::ValuesIn(k_presign_cases),
                         [](const auto& info) { return info.param.name; });

TEST(ObjectStoreProgram, PrintsItsPortServesAndEndsOnSigterm) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child sends its stdout into the pipe and becomes the program. If that fails it leaves
  // through _exit, so it never runs on into the parent's remaining tests.
  if (child == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    ::execl(LF_OBJECT_STORE_PATH, LF_OBJECT_STORE_PATH, "--discard-bodies", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent has closed its own write end by now; otherwise a child that died without printing
  // would leave fgets waiting forever instead of seeing end of file.
  FILE* lines = ::fdopen(out[0], "r");
  char line[32] = {};
  // Doubles as the readiness signal: the requests below follow without any wait or retry.
  ASSERT_NE(std::fgets(line, sizeof line, lines), nullptr);
  std::fclose(lines);
  // Text that is not a number gives 0, which the next check rejects.
  const int port = std::atoi(line);
  ASSERT_GT(port, 0);

  httplib::Client client("127.0.0.1", port);
  const auto presigned =
      client.Post("/api/galleries/gal-1/photos/presign", json{{"files", {k_file}}}.dump(), "application/json");
  ASSERT_TRUE(presigned);
  ASSERT_EQ(presigned->status, 200);
  const std::string url = json::parse(presigned->body)["data"][0]["presignedUrl"];
  const auto stored = client.Put(url.substr(url.find('/', 7)), {{"Content-MD5", md5_base64(k_body)}}, k_body,
                                 "image/jpeg");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, 200);

  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Dying from the signal's default action would make WIFEXITED false, so the program has to catch
  // SIGTERM and exit with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace lf_object_store
