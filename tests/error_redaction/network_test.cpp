#include "error_redaction/network.hpp"

#include <gtest/gtest.h>

#include "http_client/http_client.hpp"

namespace {

using http_client::ErrorKind;
using http_client::HttpError;

struct SanitizeCase {
  std::string name;
  HttpError error;
  std::string expected;
};

const std::vector<SanitizeCase> k_sanitize_cases = {
    {"TimeoutOnPresignedUrl",
     {ErrorKind::Timeout,
      "https://bucket.s3.eu-west-1.amazonaws.com/g/1.jpg?X-Amz-Credential=AKIA%2F1&X-Amz-Signature=ab12",
      std::nullopt},
     "timeout error for https://bucket.s3.eu-west-1.amazonaws.com/g/1.jpg"},
    {"ForbiddenWithUrl", HttpError::status_error("https://api.example.com/v1/x?token=t", 403),
     "network error (403 Forbidden) for https://api.example.com/v1/x"},
    {"StatusOnly", {ErrorKind::Status, std::nullopt, 404}, "network error (404 Not Found)"},
    {"UnregisteredStatus", {ErrorKind::Status, std::nullopt, 599}, "network error (599)"},
    {"NeitherPart", {ErrorKind::Request, std::nullopt, std::nullopt}, "request error"},
    {"Connect", {ErrorKind::Connect, "http://127.0.0.1:9/", std::nullopt}, "connect error for http://127.0.0.1:9/"},
    {"Builder", {ErrorKind::Builder, std::nullopt, std::nullopt}, "builder error"},
    {"Body", {ErrorKind::Body, "https://h.example/f", std::nullopt}, "body error for https://h.example/f"},
    {"BodyPastItsBound", {ErrorKind::Body, "https://h.example/f?sig=1", std::nullopt, 1048576},
     "body error (response body exceeds 1048576 bytes) for https://h.example/f"},
    {"Decode", {ErrorKind::Decode, std::nullopt, std::nullopt}, "decode error"},
    {"RedirectIsNetwork", {ErrorKind::Redirect, "https://h.example/r", std::nullopt},
     "network error for https://h.example/r"},
    {"OtherIsNetwork", {ErrorKind::Other, std::nullopt, std::nullopt}, "network error"},
    {"UserInfoRemoved", {ErrorKind::Request, "https://alice:s3cret@h.example/p?q=1#frag", std::nullopt},
     "request error for https://h.example/p"},
    {"UserWithoutPasswordRemoved", {ErrorKind::Request, "https://token@h.example/p", std::nullopt},
     "request error for https://h.example/p"},
    {"FragmentRemoved", {ErrorKind::Request, "https://h.example/p#section", std::nullopt},
     "request error for https://h.example/p"},
    {"HostOnlyGetsRootPath", {ErrorKind::Request, "http://127.0.0.1:8080", std::nullopt},
     "request error for http://127.0.0.1:8080/"},
    {"DefaultPortDropped", {ErrorKind::Request, "https://h.example:443/p", std::nullopt},
     "request error for https://h.example/p"},
    {"UnparseableUrlLeftOut", {ErrorKind::Request, "not a url ?secret", std::nullopt}, "request error"},
};

class SanitizeRequestErr : public testing::TestWithParam<SanitizeCase> {};
TEST_P(SanitizeRequestErr, GivesSafeText) {
  EXPECT_EQ(error_redaction::sanitize_request_err(GetParam().error), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, SanitizeRequestErr, testing::ValuesIn(k_sanitize_cases),
                         [](const auto& info) { return info.param.name; });

struct BodyCase {
  std::string name;
  std::string body;
  std::string expected;
};

const std::vector<BodyCase> k_body_cases = {
    {"OAuthErrorKept", R"({"error":"invalid_grant","error_description":"Bad Request"})",
     R"({"error":"invalid_grant","error_description":"Bad Request"})"},
    {"ApiErrorCutToItsKnownMembers",
     R"({"error":{"status":"PERMISSION_DENIED","code":403,"message":"Insufficient Permission",)"
     R"("errors":[{"domain":"global","reason":"insufficientPermissions","message":"echo"},"x",{"domain":"d"}],)"
     R"("details":[{"@type":"type.googleapis.com/google.rpc.ErrorInfo","metadata":{"token":"ya29.a"}}]}})",
     R"({"error":{"code":403,"errors":[{"reason":"insufficientPermissions"}],"message":"Insufficient Permission","status":"PERMISSION_DENIED"}})"},
    {"EchoedRequestMembersLeftOut",
     R"({"error":"invalid_request","code":"4/0AbCd","code_verifier":"v3r1f13r","client_secret":"GOCSPX-s",)"
     R"("refresh_token":"1//r","access_token":"ya29.a","id_token":"eyJ","request":{"body":"client_secret=GOCSPX-s"}})",
     R"({"error":"invalid_request"})"},
    {"StringApiCodeLeftOut", R"({"error":{"code":"4/0AbCd","message":"m"}})", R"({"error":{"message":"m"}})"},
    {"MembersOfOtherTypesLeftOut", R"({"error":7,"error_description":{"text":"x"}})", "{}"},
    {"NoKnownMembers", R"({"items":[{"summary":"Picture day at Elm School"}]})", "{}"},
    {"NonAsciiKeptAsUtf8", R"({"error_description":"caf\u00e9"})", "{\"error_description\":\"caf\xC3\xA9\"}"},
    {"ArrayBody", R"([{"error":"x"}])", "<unparseable error body>"},
    {"StringBody", R"("oops")", "<unparseable error body>"},
    {"NumberBody", "500", "<unparseable error body>"},
    {"EmptyBody", "", "<unparseable error body>"},
    {"HtmlBody", "<html>Bad Gateway</html>", "<unparseable error body>"},
    {"TruncatedJson", R"({"error":{"code":401)", "<unparseable error body>"},
};

class RedactGoogleErrorBody : public testing::TestWithParam<BodyCase> {};
TEST_P(RedactGoogleErrorBody, GivesSafeCompactJson) {
  EXPECT_EQ(error_redaction::redact_google_error_body(GetParam().body), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, RedactGoogleErrorBody, testing::ValuesIn(k_body_cases),
                         [](const auto& info) { return info.param.name; });

TEST(RedactGoogleErrorBodySecrets, EveryGivenValueIsCutFromTheKeptTexts) {
  // A refusal that quotes the form it was sent, in the members that are kept.
  const std::string body =
      R"({"error":"invalid_grant: GOCSPX-s","error_description":"client_id=4711&client_secret=GOCSPX-s&)"
      R"(code=4%2F0AbCd&code_verifier=v3r1f13r; code 4/0AbCd, again v3r1f13r",)"
      R"("extra":"GOCSPX-s"})";
  const std::vector<std::string> secrets = {"GOCSPX-s", "4/0AbCd", "4%2F0AbCd", "v3r1f13r", ""};
  EXPECT_EQ(error_redaction::redact_google_error_body(body, secrets),
            R"({"error":"invalid_grant: <redacted>","error_description":"client_id=4711&client_secret=<redacted>&)"
            R"(code=<redacted>&code_verifier=<redacted>; code <redacted>, again <redacted>"})");

  const std::string api = R"({"error":{"code":401,"message":"bad token ya29.abc","status":"ya29.abc"}})";
  const std::vector<std::string> token = {"ya29.abc"};
  EXPECT_EQ(error_redaction::redact_google_error_body(api, token),
            R"({"error":{"code":401,"message":"bad token <redacted>","status":"<redacted>"}})");
}

// A secret that holds another is cut whole, not around the shorter one.
TEST(RedactGoogleErrorBodySecrets, ALongerSecretIsCutWhole) {
  const std::vector<std::string> secrets = {"abc", "abc-def"};
  EXPECT_EQ(error_redaction::redact_google_error_body(R"({"error":"abc-def abc"})", secrets),
            R"({"error":"<redacted> <redacted>"})");
}

struct CalendarUrlCase {
  std::string name;
  std::string url;
  std::string expected;
};

const std::vector<CalendarUrlCase> k_calendar_url_cases = {
    {"IdBeforeEvents", "https://www.googleapis.com/calendar/v3/calendars/abc%40group/events/e1",
     "https://www.googleapis.com/calendar/v3/calendars/<calendar-id>/events/e1"},
    {"IdWithQueryAtEnd", "https://www.googleapis.com/calendar/v3/calendars/me%40gmail.com?fields=id",
     "https://www.googleapis.com/calendar/v3/calendars/<calendar-id>"},
    {"EmptyId", "https://h/calendar/v3/calendars//events", "https://h/calendar/v3/calendars/<calendar-id>/events"},
    {"TwoOccurrences", "https://h/calendars/a/acl/calendars/b/events",
     "https://h/calendars/<calendar-id>/acl/calendars/<calendar-id>/events"},
    {"MarkerAtEnd", "https://h/calendars/", "https://h/calendars/<calendar-id>"},
    {"NoMarker", "https://h/calendar/v3/users/me/calendarList?x=1", "https://h/calendar/v3/users/me/calendarList?x=1"},
    {"Empty", "", ""},
};

class RedactCalendarIdInUrl : public testing::TestWithParam<CalendarUrlCase> {};
TEST_P(RedactCalendarIdInUrl, ReplacesEveryId) {
  EXPECT_EQ(error_redaction::redact_calendar_id_in_url(GetParam().url), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, RedactCalendarIdInUrl, testing::ValuesIn(k_calendar_url_cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace

TEST(StatusWithReason, NamesTheStandardPhraseOrSaysItIsUnknown) {
  EXPECT_EQ(error_redaction::status_with_reason(400), "400 Bad Request");
  EXPECT_EQ(error_redaction::status_with_reason(410), "410 Gone");
  EXPECT_EQ(error_redaction::status_with_reason(599), "599 <unknown status code>");
  EXPECT_EQ(error_redaction::status_text(599), "599");
}
