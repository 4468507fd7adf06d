#include "error_redaction/network.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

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
    {"NumericCodeKept",
     R"({"error":{"status":"UNAUTHENTICATED","code":401,"message":"Request had invalid authentication credentials."}})",
     R"({"error":{"code":401,"message":"Request had invalid authentication credentials.","status":"UNAUTHENTICATED"}})"},
    {"StringCodeRedacted", R"({"error":"invalid_grant", "code":"4/0AbCd", "error_description":"Bad Request"})",
     R"({"code":"<redacted>","error":"invalid_grant","error_description":"Bad Request"})"},
    {"EveryTokenKeyRedacted",
     R"({"access_token":"ya29.a","refresh_token":"1//r","id_token":"eyJ","client_secret":"GOCSPX","token_type":"Bearer"})",
     R"({"access_token":"<redacted>","client_secret":"<redacted>","id_token":"<redacted>","refresh_token":"<redacted>","token_type":"Bearer"})"},
    {"NestedInArrays", R"({"items":[{"summary":"Picture day at Elm School","id":"e1"},[{"code":"x"}]]})",
     R"({"items":[{"id":"e1","summary":"<redacted>"},[{"code":"<redacted>"}]]})"},
    {"SensitiveKeyWithObjectValueIsSearched", R"({"code":{"code":"inner","n":1}})",
     R"({"code":{"code":"<redacted>","n":1}})"},
    {"KeyMatchIsExact", R"({"Code":"a","codes":"b","summary ":"c"})", R"({"Code":"a","codes":"b","summary ":"c"})"},
    {"KeysSortedByBytes", R"({"b":1,"a":{"z":null,"B":true},"A":[]})", R"({"A":[],"a":{"B":true,"z":null},"b":1})"},
    {"NonAsciiKeptAsUtf8", R"({"message":"caf\u00e9"})", "{\"message\":\"caf\xC3\xA9\"}"},
    {"ArrayBody", R"([{"code":"x"}])", "<unparseable error body>"},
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

TEST(RedactSensitiveKeys, WalksTopLevelArraysAndLeavesScalarsAlone) {
  auto value = nlohmann::json::parse(R"([{"summary":"s","x":"y"},"code",{"refresh_token":7}])");
  error_redaction::redact_sensitive_keys(value);
  EXPECT_EQ(value, nlohmann::json::parse(R"([{"summary":"<redacted>","x":"y"},"code",{"refresh_token":7}])"));

  nlohmann::json scalar = "access_token";
  error_redaction::redact_sensitive_keys(scalar);
  EXPECT_EQ(scalar, "access_token");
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
