// The upload transport: the request time-out and the request that carries
// it, the outcome of a status, the upload errors, and the attempt loop with
// its delays and the cancel flag (over scripted attempts).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

#include "hashing/file_hash.hpp"
#include "http_client/http_client.hpp"
#include "imaging/publish/read_ahead.hpp"
#include "imaging/publish/s3_upload.hpp"
#include "logging/log_capture.hpp"
#include "runtime/executor.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using imaging::publish::s3_upload::AttemptOutcome;
using imaging::publish::s3_upload::UploadError;
using imaging::publish::s3_upload::UploadSettings;
namespace s3 = imaging::publish::s3_upload;

// --- The request time-out ----------------------------------------------------

struct TimeoutCase {
  // Bytes of the body, from which the limit in whole seconds is derived.
  std::uint64_t size;
  std::int64_t seconds;
};

class UploadRequestTimeout : public testing::TestWithParam<TimeoutCase> {};

// The limit grows with the body so that a large photo on a slow line is not cut off, while the
// fixed 30 seconds cover small ones.
TEST_P(UploadRequestTimeout, ThirtySecondsPlusOnePerFull128KiB) {
  EXPECT_EQ(s3::upload_request_timeout(GetParam().size), std::chrono::seconds(GetParam().seconds));
}

// The division drops the remainder: 131,071 bytes add nothing and 131,072 add one second.
// 10,000,000 / 131,072 is 76.29, so the limit is 30 + 76 = 106 seconds; 104,857,600 bytes are
// exactly 800 steps, hence 830.
INSTANTIATE_TEST_SUITE_P(Boundaries, UploadRequestTimeout,
                         testing::Values(TimeoutCase{0, 30}, TimeoutCase{1, 30}, TimeoutCase{131'071, 30},
                                         TimeoutCase{131'072, 31}, TimeoutCase{262'143, 31},
                                         TimeoutCase{262'144, 32}, TimeoutCase{524'288, 34},
                                         TimeoutCase{10'000'000, 106}, TimeoutCase{104'857'600, 830}));

// --- Classifying a status ----------------------------------------------------

struct StatusCase {
  int status;
  AttemptOutcome::Kind kind;
  // Empty for success and final outcomes, and the test checks that too, since it compares the
  // message for every kind.
  std::string message;  // transient only
};

class ClassifyStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(ClassifyStatus, SuccessTransientOrFinal) {
  const auto& c = GetParam();
  const auto outcome = s3::classify_status(c.status);
  EXPECT_EQ(outcome.kind, c.kind);
  EXPECT_EQ(outcome.message, c.message);
  // The status is compared only for a final outcome, where it is needed to build the error that
  // reports the rejection.
  if (c.kind == AttemptOutcome::Kind::Final) {
    EXPECT_EQ(outcome.status, c.status);
  }
}

constexpr auto k_success = AttemptOutcome::Kind::Success;
constexpr auto k_transient = AttemptOutcome::Kind::Transient;
constexpr auto k_final = AttemptOutcome::Kind::Final;

// Only 429 and 500 to 599 are worth another attempt; the neighbours 428, 430 and 600 pin those
// edges. Redirects are final, not followed, and so is 408. A code without a known reason phrase,
// such as 509, gives just "HTTP 509" with no trailing space.
INSTANTIATE_TEST_SUITE_P(
    Table, ClassifyStatus,
    testing::Values(StatusCase{200, k_success, ""}, StatusCase{201, k_success, ""}, StatusCase{204, k_success, ""},
                    StatusCase{299, k_success, ""}, StatusCase{199, k_final, ""}, StatusCase{300, k_final, ""},
                    StatusCase{304, k_final, ""}, StatusCase{307, k_final, ""}, StatusCase{308, k_final, ""},
                    StatusCase{400, k_final, ""}, StatusCase{403, k_final, ""}, StatusCase{404, k_final, ""},
                    StatusCase{408, k_final, ""}, StatusCase{428, k_final, ""}, StatusCase{430, k_final, ""},
                    StatusCase{429, k_transient, "HTTP 429 Too Many Requests"},
                    StatusCase{500, k_transient, "HTTP 500 Internal Server Error"},
                    StatusCase{502, k_transient, "HTTP 502 Bad Gateway"},
                    StatusCase{503, k_transient, "HTTP 503 Service Unavailable"},
                    StatusCase{504, k_transient, "HTTP 504 Gateway Timeout"},
                    StatusCase{509, k_transient, "HTTP 509"}, StatusCase{599, k_transient, "HTTP 599"},
                    StatusCase{600, k_final, ""}));

// --- Upload errors -----------------------------------------------------------

struct ErrorCase {
  // The alternatives sit in a variant inside UploadError, which is why each table entry has a
  // second pair of braces.
  UploadError error;
  std::string code;
  std::string message;
};

class UploadErrors : public testing::TestWithParam<ErrorCase> {};

// The code is compared in its JSON text form and the message in full, so renaming a code or
// rewording a message fails here.
TEST_P(UploadErrors, TextAndCode) {
  const auto& c = GetParam();
  const auto command = s3::to_command_error(c.error);
  EXPECT_EQ(errors::code_json_text(command.code), c.code);
  EXPECT_EQ(command.message, c.message);
}

// A rejected status, a refused URL and a changed source file share "upload_refused", whereas
// exhausted retries become "network_unavailable" and keep the last attempt's message. A caller can
// thus tell a refusal from a connection problem by the code alone.
INSTANTIATE_TEST_SUITE_P(
    Table, UploadErrors,
    testing::Values(
        ErrorCase{{UploadError::Refused{"upload URL is not an allowed S3 endpoint"}},
                  "upload_refused",
                  "upload URL is not an allowed S3 endpoint"},
        ErrorCase{{UploadError::Cancelled{}}, "cancelled", "upload cancelled"},
        ErrorCase{{UploadError::ContentMd5Mismatch{}},
                  "upload_refused",
                  "source file changed since the upload was presigned (Content-MD5 mismatch)"},
        ErrorCase{{UploadError::SemaphoreClosed{"semaphore closed"}}, "internal",
                  "upload semaphore closed: semaphore closed"},
        ErrorCase{{UploadError::SourceRead{base::IoError::from_errno(ENOENT)}}, "file_system",
                  "File I/O error: No such file or directory"},
        ErrorCase{{UploadError::HttpStatus{403}}, "upload_refused", "upload rejected with HTTP 403"},
        ErrorCase{{UploadError::HttpStatus{307}}, "upload_refused", "upload rejected with HTTP 307"},
        ErrorCase{{UploadError::RetriesExhausted{3, "HTTP 503 Service Unavailable"}}, "network_unavailable",
                  "upload failed after 3 attempts: HTTP 503 Service Unavailable"}));

// --- The request every attempt sends -----------------------------------------

// The time limit of the size is on the request itself, and a peer that takes
// the connection and then neither reads nor answers ends the attempt with a
// time-out (here the stall limit, shortened; in the application at most the
// time limit) instead of holding the upload and its permit for ever.
TEST(PreparedUpload, CarriesTheTimeLimitOfItsSizeAndGivesUpOnAPeerThatNeverAnswers) {
  test_support::TempDir dir;
  const auto source = dir / "IMG_0001.JPG";
  // 300 KiB is two full steps of 128 KiB and a partial one, so the limit is 30 + 2 = 32 seconds.
  std::ofstream(source, std::ios::binary) << std::string(300 * 1024, 'j');
  auto client_settings = http_client::upload_settings();
  // Far below the 32 second limit, so the stall limit is what ends the attempt and the test stays
  // short.
  client_settings.read_timeout = 500ms;
  auto built = http_client::Client::build(client_settings);
  ASSERT_TRUE(built);
  const http_client::Client client = std::move(built).value();
  UploadSettings settings;
  // The settings hold a plain pointer, so the client must outlive them and each request made with
  // them.
  settings.client = &client;
  settings.permits = runtime::Semaphore::create(1);
  settings.cancel = std::make_shared<std::atomic<bool>>(false);
  settings.allow_loopback = true;
  test_support::SilentListener peer;

  // The digest is taken from the file itself, because a different one would end the preparation
  // with a Content-MD5 mismatch before a request existed.
  auto prepared = runtime::block_on(s3::prepare_upload(settings, peer.url("/g/1.jpg?X-Amz-Signature=ab12"), source,
                                                       hashing::md5_base64_file(source).value(), nullptr));
  ASSERT_TRUE(prepared) << prepared.error().message();
  const auto& request = prepared.value().request;
  EXPECT_EQ(request.time_limit, std::chrono::milliseconds(s3::upload_request_timeout(300 * 1024)));
  // The literal backs up the line above, which would still hold if the time-out function itself
  // were wrong.
  EXPECT_EQ(request.time_limit, std::chrono::milliseconds(32s));

  // This is a single attempt without the retry loop. A time-out must come back as transient, so
  // that the loop would try again.
  const auto outcome = runtime::block_on(s3::put_attempt(client, request));
  EXPECT_EQ(outcome.kind, AttemptOutcome::Kind::Transient);
  // The message names the URL without its query, so the signature does not end up in logs or error
  // texts.
  EXPECT_EQ(outcome.message, "timeout error for " + peer.url("/g/1.jpg"));
}

// --- The attempt loop --------------------------------------------------------

class RetryWithBackoff : public testing::Test {
 protected:
  // The short base delay keeps the tests quick while still leaving a measurable pause. The number
  // of attempts is not set here, so the three seen in the tests come from the settings' default.
  RetryWithBackoff() {
    settings_.base_delay = 40ms;
    settings_.permits = runtime::Semaphore::create(4);
    settings_.cancel = std::make_shared<std::atomic<bool>>(false);
  }

  /// Runs the loop over `script` (one outcome per attempt); `on_attempt` runs
  /// before each attempt answers.
  base::Result<void, UploadError> run(std::vector<AttemptOutcome> script,
                                      std::function<void(std::uint32_t)> on_attempt = {}) {
    // Shared ownership keeps the script alive for as long as any copy of the attempt function
    // exists, whatever the loop does with it.
    auto outcomes = std::make_shared<std::vector<AttemptOutcome>>(std::move(script));
    s3::Attempt attempt = [this, outcomes, on_attempt](std::uint32_t n) -> runtime::Task<AttemptOutcome> {
      // Number and time are noted before the hook runs, so an attempt is on record even if the
      // hook then sets the cancel flag.
      attempts_.push_back(n);
      times_.push_back(std::chrono::steady_clock::now());
      if (on_attempt) on_attempt(n);
      // Attempts are numbered from 1. One attempt more than the script provides makes at() throw
      // instead of passing unnoticed.
      co_return outcomes->at(n - 1);
    };
    // Blocks until the loop has finished, so the recorded vectors can be read without locking.
    // They are not cleared, so a second run in the same test appends to them.
    return runtime::block_on(s3::retry_with_backoff(settings_, "IMG_0001.JPG", std::move(attempt)));
  }

  // Ends the capture before reading it, so call it after the last run. Only warnings from the
  // upload module are returned, stripped of everything up to the message.
  std::vector<std::string> warnings() {
    log_.stop();
    std::vector<std::string> out;
    for (const auto& line : log_.file_lines()) {
      const std::string tag = "[lumenfold_photographer_lib::imaging::publish::s3_upload][WARN] ";
      if (const auto at = line.find(tag); at != std::string::npos) out.push_back(line.substr(at + tag.size()));
    }
    return out;
  }

  lf_test::LogCapture log_;
  UploadSettings settings_;
  // Filled in step with the times: entry i of both vectors belongs to the same attempt.
  std::vector<std::uint32_t> attempts_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

TEST_F(RetryWithBackoff, ATransientFailureThenSuccessWarnsOnceAndWaitsTheBaseDelay) {
  const auto r = run({AttemptOutcome::transient("HTTP 503 Service Unavailable"), AttemptOutcome::success()});
  EXPECT_TRUE(r);
  EXPECT_EQ(attempts_, (std::vector<std::uint32_t>{1, 2}));
  // Only a lower bound is checked, because a busy machine may wake the loop later than asked.
  EXPECT_GE(times_[1] - times_[0], 40ms);
  EXPECT_EQ(warnings(), std::vector<std::string>{"upload attempt 1/3 failed for IMG_0001.JPG (HTTP 503 Service "
                                                 "Unavailable); retrying in 40ms"});
}

// The delay doubles from 40 to 80 ms. The third failure has no attempt after it, so it is neither
// waited for nor warned about; its message goes into the final error instead.
TEST_F(RetryWithBackoff, ThreeTransientFailuresExhaustTheAttemptsWithDoublingDelays) {
  const auto r = run({AttemptOutcome::transient("HTTP 429 Too Many Requests"),
                      AttemptOutcome::transient("HTTP 429 Too Many Requests"),
                      AttemptOutcome::transient("HTTP 429 Too Many Requests")});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "upload failed after 3 attempts: HTTP 429 Too Many Requests");
  EXPECT_EQ(attempts_.size(), 3U);
  EXPECT_GE(times_[1] - times_[0], 40ms);
  EXPECT_GE(times_[2] - times_[1], 80ms);
  EXPECT_EQ(warnings(),
            (std::vector<std::string>{
                "upload attempt 1/3 failed for IMG_0001.JPG (HTTP 429 Too Many Requests); retrying in 40ms",
                "upload attempt 2/3 failed for IMG_0001.JPG (HTTP 429 Too Many Requests); retrying in 80ms"}));
}

TEST_F(RetryWithBackoff, AFinalStatusEndsAtOnceWithoutAWarning) {
  // The success after the 403 is bait: if the loop retried a final status, the run would succeed
  // and the test would fail.
  const auto r = run({AttemptOutcome::final_status(403), AttemptOutcome::success()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "upload rejected with HTTP 403");
  EXPECT_EQ(attempts_.size(), 1U);
  EXPECT_TRUE(warnings().empty());
}

TEST_F(RetryWithBackoff, TheCancelFlagIsReadBeforeEveryAttemptIncludingAfterADelay) {
  // With the flag already set, not even the first attempt may start, so nothing is recorded.
  settings_.cancel->store(true);
  auto r = run({AttemptOutcome::success()});
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::holds_alternative<UploadError::Cancelled>(r.error().value));
  EXPECT_TRUE(attempts_.empty());

  settings_.cancel->store(false);
  // Set while the first attempt is under way: seen after the delay.
  r = run({AttemptOutcome::transient("connect error for http://x/"), AttemptOutcome::success()},
          [this](std::uint32_t) { settings_.cancel->store(true); });
  ASSERT_FALSE(r);
  EXPECT_TRUE(std::holds_alternative<UploadError::Cancelled>(r.error().value));
  // A single entry is right for both runs together, since the first one recorded none.
  EXPECT_EQ(attempts_, std::vector<std::uint32_t>{1});
}

}  // namespace
