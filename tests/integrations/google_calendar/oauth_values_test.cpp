// The values of a sign-in: PKCE, the encodings, the consent-page address, the
// token endpoint's answer and the ID token's identity.
#include <gtest/gtest.h>

#include <set>

#include "integrations/google_calendar/authorize_url.hpp"
#include "integrations/google_calendar/id_token.hpp"
#include "integrations/google_calendar/oauth_codec.hpp"
#include "integrations/google_calendar/pkce.hpp"
#include "integrations/google_calendar/state.hpp"
#include "integrations/google_calendar/token_exchange.hpp"

namespace {

namespace gc = integrations::google_calendar;

// The 32 octets give 43 characters because 256 bits need 42.67 groups of six and no padding is
// added. The first three, 116, 24 and 223, regroup into 29, 1, 35 and 31, which is "dBjf". The
// challenge is taken over the verifier's text, not over the octets behind it.
TEST(Pkce, MatchesTheS256ExampleOfTheStandard) {
  const std::vector<std::uint8_t> octets = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                            125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                            191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
  EXPECT_EQ(gc::base64url_encode(octets), "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  EXPECT_EQ(gc::pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Pkce, EverySignInDrawsFreshValuesOf43Characters) {
  // Four rounds put one verifier and one state each into the same set, so 8 entries at the end
  // mean that no value came twice, neither between rounds nor between the two kinds.
  std::set<std::string> seen;
  for (int i = 0; i < 4; ++i) {
    const auto pair = gc::generate_pkce_pair().value();
    const auto state = gc::generate_csrf_state().value();
    EXPECT_EQ(pair.verifier.size(), 43u);
    EXPECT_EQ(pair.challenge, gc::pkce_challenge(pair.verifier));
    EXPECT_EQ(state.size(), 43u);
    EXPECT_EQ(pair.verifier.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    seen.insert(pair.verifier);
    seen.insert(state);
  }
  EXPECT_EQ(seen.size(), 8u);
}

TEST(Base64Url, DecodesOnlyCanonicalUnpaddedText) {
  // "e30" is the groups 30, 55 and 52, or 18 bits: two bytes and two spare bits, which must be
  // zero. "e31" ends in 53 and sets a spare bit; accepting it would let two texts stand for the
  // same bytes. Five characters leave six bits over, too few for another byte.
  EXPECT_EQ(gc::base64url_decode("e30").value(), "{}");
  EXPECT_EQ(gc::base64url_decode("").value(), "");
  EXPECT_EQ(gc::base64url_decode("-_8").value(), "\xfb\xff");
  EXPECT_FALSE(gc::base64url_decode("e31")) << "non-zero trailing bits";
  EXPECT_FALSE(gc::base64url_decode("e3+")) << "the standard alphabet's '+'";
  EXPECT_FALSE(gc::base64url_decode("e30=")) << "padding is stripped by the caller";
  EXPECT_FALSE(gc::base64url_decode("abcde")) << "a length no encoding has";
}

struct DecodeCase {
  std::string name;
  std::string input;
  std::string expected;
};

// None of these inputs is an error: a '%' without two hex digits after it stays in the text. UTF-8
// is judged once the bytes are joined, so %C3%A9 is one character while a lone FF becomes U+FFFD.
// That row's literal is split because "b" would otherwise be read as another digit of \xBD.
const std::vector<DecodeCase> k_decode_cases = {
    {"EscapedSlash", "4%2F0Ab", "4/0Ab"},
    {"PlusIsASpace", "a+b", "a b"},
    {"LowerCaseHex", "%2f", "/"},
    {"OneDigitAtTheEnd", "ab%4", "ab%4"},
    {"TwoNonHexDigits", "%zz1", "%zz1"},
    {"PercentAtTheEnd", "ab%", "ab%"},
    {"InvalidUtf8BecomesReplacement", "a%FFb", "a\xEF\xBF\xBD" "b"},
    {"MultiByteCharacter", "%C3%A9", "\xC3\xA9"},
};
class PercentDecode : public testing::TestWithParam<DecodeCase> {};
TEST_P(PercentDecode, GivesTheText) { EXPECT_EQ(gc::percent_decode(GetParam().input), GetParam().expected); }
INSTANTIATE_TEST_SUITE_P(Cases, PercentDecode, testing::ValuesIn(k_decode_cases),
                         [](const auto& info) { return info.param.name; });

TEST(PercentEncode, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(gc::percent_encode("aZ09-._~"), "aZ09-._~");
  // A space becomes %20 and not '+', and a character outside ASCII is encoded byte by byte with
  // upper-case hex digits.
  EXPECT_EQ(gc::percent_encode("a b/c+\xC3\xA9"), "a%20b%2Fc%2B%C3%A9");
}

TEST(ParseQueryParams, SplitsDecodesAndLetALaterKeyWin) {
  // The empty piece between the two ampersands adds no entry, "flag" without '=' gets an empty
  // value, and keys are decoded like values.
  const auto params = gc::parse_query_params("state=s1&&code=4%2F0Ab&flag&state=s2&e%20k=v+w");
  EXPECT_EQ(params, (std::map<std::string, std::string>{{"code", "4/0Ab"}, {"e k", "v w"}, {"flag", ""}, {"state", "s2"}}));
}

struct MirrorCase {
  std::string name;
  std::vector<std::string> scopes;
  bool mirror;
};
// These two strings must stay above the table that copies them, because objects in one source file
// are initialised from top to bottom.
const std::string k_events(gc::k_scope_write_events);
const std::string k_created(gc::k_scope_app_created);
// Order and other scopes in between make no difference, but each write scope has to be there as an
// exact string. The row with the events scope twice would pass if the check merely counted two
// matches.
const std::vector<MirrorCase> k_mirror_cases = {
    {"BothInAnyOrder", {"openid", k_created, "email", k_events}, true},
    {"EventsTwiceWithoutAppCreated", {k_events, k_events}, false},
    {"OnlyAppCreated", {k_created, std::string(gc::k_scope_read)}, false},
    {"TrailingSlashDoesNotCount", {k_events + "/", k_created}, false},
    {"LetterCaseCounts", {k_events, "https://www.googleapis.com/auth/Calendar.app.created"}, false},
    {"Nothing", {}, false},
};
class MirrorAccess : public testing::TestWithParam<MirrorCase> {};
TEST_P(MirrorAccess, NeedsBothWriteScopesExactly) { EXPECT_EQ(gc::has_mirror_access(GetParam().scopes), GetParam().mirror); }
INSTANTIATE_TEST_SUITE_P(Cases, MirrorAccess, testing::ValuesIn(k_mirror_cases),
                         [](const auto& info) { return info.param.name; });

TEST(AuthorizeUrl, ListsTheParametersInTheirOrder) {
  gc::AuthorizeRequest request;
  request.client_id = "id 1.apps";
  request.redirect_uri = "http://127.0.0.1:4711";
  request.challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
  request.state = "st/ate";
  EXPECT_EQ(gc::build_authorize_url("https://accounts.example", request),
            "https://accounts.example/o/oauth2/v2/auth?client_id=id%201.apps"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A4711&response_type=code"
            "&scope=openid%20email%20https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fcalendar.readonly"
            "&access_type=offline&prompt=select_account%20consent"
            "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM&code_challenge_method=S256&state=st%2Fate");

  // Mirror access changes two places: the write scopes join the end of the scope list, and
  // include_granted_scopes follows the state. The hint comes last.
  request.mirror_access = true;
  request.login_hint = "1098";
  const auto mirror = gc::build_authorize_url("https://accounts.example", request);
  EXPECT_NE(mirror.find("calendar.readonly%20https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fcalendar.events"
                        "%20https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fcalendar.app.created&access_type"),
            std::string::npos)
      << mirror;
  EXPECT_TRUE(mirror.ends_with("&state=st%2Fate&include_granted_scopes=true&login_hint=1098")) << mirror;

  request.mirror_access = false;
  // An empty hint differs from an unset one: the first address above has no login_hint at all,
  // while here the parameter is written with nothing after '='.
  request.login_hint = "";
  EXPECT_TRUE(gc::build_authorize_url("https://a", request).ends_with("&state=st%2Fate&login_hint="));
}

struct TokenCase {
  std::string name;
  std::string body;
  bool parses;
};
// expires_in has to be a whole number, zero included, and a key given twice refuses the whole
// answer instead of letting one value win. A null refresh_token and unknown keys are accepted.
const std::vector<TokenCase> k_token_cases = {
    {"Minimal", R"({"access_token":"a","expires_in":3599})", true},
    {"NullRefreshAndExtraKeys", R"({"access_token":"a","expires_in":0,"refresh_token":null,"token_type":"Bearer"})", true},
    {"MissingExpiresIn", R"({"access_token":"a"})", false},
    {"NegativeExpiresIn", R"({"access_token":"a","expires_in":-1})", false},
    {"FractionalExpiresIn", R"({"access_token":"a","expires_in":1.5})", false},
    {"RepeatedKey", R"({"access_token":"a","access_token":"b","expires_in":1})", false},
    {"ScopeNotText", R"({"access_token":"a","expires_in":1,"scope":["x"]})", false},
    {"NotAnObject", R"(["access_token"])", false},
    {"NotJson", "<html>", false},
};
class TokenResponseParse : public testing::TestWithParam<TokenCase> {};
TEST_P(TokenResponseParse, ReadsStrictly) {
  EXPECT_EQ(gc::parse_token_response(GetParam().body).has_value(), GetParam().parses);
}
INSTANTIATE_TEST_SUITE_P(Cases, TokenResponseParse, testing::ValuesIn(k_token_cases),
                         [](const auto& info) { return info.param.name; });

// The parameterised tests run as "Cases/TokenResponseParse", so this plain test can use the bare
// name without mixing two fixture classes in one suite.
TEST(TokenResponseParse, KeepsTheOptionalMembers) {
  const auto parsed = gc::parse_token_response(
      R"({"access_token":"a","expires_in":5,"refresh_token":"r","scope":"openid email","id_token":"h.p.s"})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->expires_in, 5u);
  EXPECT_EQ(parsed->refresh_token, "r");
  EXPECT_EQ(parsed->scope, "openid email");
  EXPECT_EQ(parsed->id_token, "h.p.s");
}

struct IdTokenCase {
  std::string name;
  std::string token;
  std::string expected;  // "sub|email" or the error text's start
};
// Only the middle segment is decoded: "h" and "s" have a length that no base64url text has. One
// dot is enough, and '=' at the end is taken off before decoding. sub is checked before email, so
// an empty object reports sub, and a sub that is not text counts as missing.
const std::vector<IdTokenCase> k_id_token_cases = {
    // {"sub":"42","email":"a@b.c"}
    {"Identity", "h.eyJzdWIiOiI0MiIsImVtYWlsIjoiYUBiLmMifQ.s", "42|a@b.c"},
    {"PaddedPayloadWithoutSignature", "h.eyJzdWIiOiI0MiIsImVtYWlsIjoiYUBiLmMifQ==", "42|a@b.c"},
    {"NoDot", "abc", "malformed id_token"},
    {"NotBase64Url", "h.e30*.s", "id_token decode failed: "},
    {"NotJson", "h.bm90IGpzb24.s", "id_token parse failed: "},
    {"EmptyObject", "h.e30.s", "id_token missing sub claim"},
    {"ClaimsInAnArray", "h.WzFd.s", "id_token missing sub claim"},
    // {"sub":42,"email":"a"}
    {"SubNotText", "h.eyJzdWIiOjQyLCJlbWFpbCI6ImEifQ.s", "id_token missing sub claim"},
    // {"sub":"42"}
    {"NoEmail", "h.eyJzdWIiOiI0MiJ9.s", "id_token missing email claim"},
};
class IdTokenIdentity : public testing::TestWithParam<IdTokenCase> {};
TEST_P(IdTokenIdentity, ReadsSubAndEmail) {
  const auto identity = gc::decode_identity_from_id_token(GetParam().token);
  // Identity and error are folded into one string so that a single column can expect either. Only
  // its start is compared, because the decode and parse errors go on with details after the colon.
  const std::string got = identity ? identity.value().sub + "|" + identity.value().email : identity.error().message();
  EXPECT_TRUE(got.starts_with(GetParam().expected)) << got;
}
INSTANTIATE_TEST_SUITE_P(Cases, IdTokenIdentity, testing::ValuesIn(k_id_token_cases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
