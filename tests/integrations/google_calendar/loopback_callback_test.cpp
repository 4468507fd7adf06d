// The one-shot redirect listener, driven by a raw client as a browser (or
// anything else that finds the port) would.
#include "integrations/google_calendar/loopback_callback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "base/unique_fd.hpp"
#include "support/work_budget.hpp"

namespace {

namespace gc = integrations::google_calendar;
using namespace std::chrono_literals;

// Plays the browser against LoopbackListener and await_oauth_callback over real loopback sockets.
// A test binds a listener, notes its port, moves it into a second thread that waits for the
// callback, and acts as the client in its own thread. exchange() does this for one complete
// request, and the case table compares the outcome and answer it returns. The tests on closing and
// dripping input go through the same steps by hand, since they need the socket or the clock in
// between.
constexpr const char* k_state = "expected-state";

// Works even before the other thread has begun to accept, because the kernel queues connections to
// a listening socket. A failure is recorded with EXPECT, as ASSERT cannot be used in a function
// that returns a value.
base::UniqueFd connect_to(std::uint16_t port) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  return fd;
}

std::string read_all(int fd) {
  std::string out;
  char buffer[1024];
  // Ends when the peer closes (0) or the read fails (-1), so the peer must close for this to
  // return.
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
  return out;
}

struct Exchange {
  std::string outcome;  // "code:<code>" or the error's kind and message
  std::string answer;   // what the client received
};

// Flattens a result to one string, so a denied consent reads "3:" and then its message.
std::string describe(const base::Result<std::string, errors::GoogleCalendarError>& result) {
  if (result) return "code:" + result.value();
  return std::to_string(static_cast<int>(result.error().kind)) + ":" + result.error().message();
}

// Sends `bytes` (and closes its sending side) to a listener waiting for `k_state`.
Exchange exchange(const std::string& bytes) {
  auto listener = gc::LoopbackListener::bind().value();
  // Read before the listener is moved into the thread.
  const auto port = listener.port();
  // The lambda is mutable so that it can move its captured listener on into the call.
  auto waiting = std::async(std::launch::async, [listener = std::move(listener)]() mutable {
    return gc::await_oauth_callback(std::move(listener), k_state, 10s);
  });
  const auto client = connect_to(port);
  // MSG_NOSIGNAL turns a write to an already closed connection into an error instead of a signal
  // that would end the test program.
  if (!bytes.empty()) (void)::send(client.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  ::shutdown(client.get(), SHUT_WR);
  Exchange out;
  // Taken first: once the wait is over, the answer has been sent and the read below can run to its
  // end.
  out.outcome = describe(waiting.get());
  out.answer = read_all(client.get());
  return out;
}

// Content-Length is the byte count of the body, so a change to the sentence must change 76 too.
const std::string k_page =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 76\r\nConnection: close\r\n\r\n"
    "<html><body>You can close this window and return to Lumenfold.</body></html>";

std::string request_line(const std::string& target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

struct CallbackCase {
  std::string name;
  std::string bytes;
  std::string outcome;
  // True whenever a request target could be read, even if the callback is then rejected. A
  // malformed or non-UTF-8 line gets no answer at all.
  bool page;
};

// Kinds: 2 StateMismatch, 3 ConsentDenied, 14 Other.
const std::vector<CallbackCase> k_callback_cases = {
    {"CodeIsDecoded", request_line("/?state=expected-state&code=4%2F0Ab&scope=x"), "code:4/0Ab", true},
    {"PlusInAValueIsASpace", request_line("/?code=a+b&state=expected-state"), "code:a b", true},
    {"EmptyCodeIsACode", request_line("/?state=expected-state&code="), "code:", true},
    {"ConsentDenied", request_line("/?state=expected-state&error=access_denied"),
     "3:the Google consent screen was dismissed without granting access", true},
    {"OtherErrorKeepsOnlyCodeCharacters", request_line("/?state=expected-state&error=invalid%20scope!"),
     "14:Google returned OAuth error: invalidscope", true},
    {"ErrorIsCutAt64Characters", request_line("/?state=expected-state&error=" + std::string(70, 'e') + "%0A"),
     "14:Google returned OAuth error: " + std::string(64, 'e'), true},
    {"StateIsCheckedBeforeTheError", request_line("/?state=other&error=access_denied"),
     "2:OAuth state mismatch on the loopback callback", true},
    {"BareSlashStillGetsThePage", request_line("/"), "2:OAuth state mismatch on the loopback callback", true},
    {"FaviconIsAMismatch", request_line("/favicon.ico"), "2:OAuth state mismatch on the loopback callback", true},
    {"NoCode", request_line("/?state=expected-state&scope=x"), "14:OAuth callback missing code parameter", true},
    {"MethodOnly", "GET\r\n", "14:malformed OAuth callback request line", false},
    {"NothingSent", "", "14:malformed OAuth callback request line", false},
    {"LineWithoutFeedUntilClose", "GET /?state=expected-state&code=c", "code:c", true},
    {"NotUtf8", "GET /?state=\xff HTTP/1.1\r\n", "14:stream did not contain valid UTF-8", false},
    {"UnicodeSpaceSplitsWords", "GET\xE2\x80\x83/?state=expected-state&code=u\r\n", "code:u", true},
};

class AwaitOAuthCallback : public testing::TestWithParam<CallbackCase> {};
// Covers decoding and cleaning as well as refusal: 4%2F0Ab becomes 4/0Ab, invalid%20scope! is
// reduced to invalidscope, and an error of 70 letters is cut to 64.
TEST_P(AwaitOAuthCallback, TakesTheCodeOrSaysWhyNot) {
  const auto got = exchange(GetParam().bytes);
  EXPECT_EQ(got.outcome, GetParam().outcome);
  EXPECT_EQ(got.answer, GetParam().page ? k_page : "");
}
// The case name becomes part of the test name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, AwaitOAuthCallback, testing::ValuesIn(k_callback_cases),
                         [](const auto& info) { return info.param.name; });

TEST(AwaitOAuthCallback, AnswersOneConnectionAndClosesTheListener) {
  auto listener = gc::LoopbackListener::bind().value();
  const auto port = listener.port();
  EXPECT_EQ(listener.redirect_uri(), "http://127.0.0.1:" + std::to_string(port));
  auto waiting = std::async(std::launch::async, [listener = std::move(listener)]() mutable {
    return gc::await_oauth_callback(std::move(listener), k_state, 10s);
  });
  const auto first = connect_to(port);
  // The sending side stays open here, so the line feed alone must be enough for an answer.
  const std::string line = request_line("/?state=expected-state&code=one");
  (void)::send(first.get(), line.data(), line.size(), MSG_NOSIGNAL);
  EXPECT_EQ(describe(waiting.get()), "code:one");
  // Written out because connect_to would record the refusal expected here as a failure.
  base::UniqueFd second(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  EXPECT_NE(::connect(second.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << "nobody listens once the wait is over";
}

TEST(AwaitOAuthCallback, NoConnectionTimesOutWithinOnePoll) {
  auto listener = gc::LoopbackListener::bind().value();
  const auto start = std::chrono::steady_clock::now();
  const auto result = gc::await_oauth_callback(std::move(listener), k_state, 300ms);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, errors::GoogleCalendarErrorKind::RedirectTimeout);
  EXPECT_GE(waited, 300ms);
  // One poll late at most, plus the slack a loaded machine needs.
  EXPECT_LT(waited, 300ms + gc::k_accept_poll + test_support::work_budget(0, 0s, 1s));
}

TEST(AwaitOAuthCallback, ALineLongerThanTheLimitIsRefused) {
  // The code alone fills the limit, so the text before it pushes the line over.
  const auto got = exchange("GET /?state=expected-state&code=" + std::string(gc::k_max_callback_line_bytes, 'c'));
  EXPECT_EQ(got.outcome, "14:OAuth callback request line longer than 16384 bytes");
  EXPECT_EQ(got.answer, "");
}

// A peer that sends a byte now and then never resets a per-read time-out;
// the one deadline over the whole line ends it.
TEST(AwaitOAuthCallback, ALineDrippingInEndsAtTheReadDeadline) {
  auto listener = gc::LoopbackListener::bind().value();
  const auto port = listener.port();
  auto waiting = std::async(std::launch::async, [listener = std::move(listener)]() mutable {
    return gc::await_oauth_callback(std::move(listener), k_state, 10s);
  });
  const auto client = connect_to(port);
  const auto start = std::chrono::steady_clock::now();
  std::future_status status = std::future_status::timeout;
  // Gives up after 8 seconds, before the 10 second wait for a connection could be mistaken for the
  // read deadline.
  while (status != std::future_status::ready && std::chrono::steady_clock::now() - start < 8s) {
    (void)::send(client.get(), "G", 1, MSG_NOSIGNAL);
    // Serves as the pause between two bytes and ends early once the listener is done.
    status = waiting.wait_for(200ms);
  }
  ASSERT_EQ(status, std::future_status::ready);
  const auto waited = std::chrono::steady_clock::now() - start;
  // The system's text for a socket read that timed out, error 11 on Linux.
  EXPECT_EQ(describe(waiting.get()), "14:Resource temporarily unavailable (os error 11)");
  // The clock here starts after the connection is made, so the listener's own may be slightly
  // ahead; the 250 ms allow for that.
  EXPECT_GE(waited, gc::k_callback_read_limit - 250ms);
  EXPECT_LT(waited, gc::k_callback_read_limit + 2s);
}

}  // namespace
