/*
 * Checks the three functions that turn a cases file into a verdict: parse_cases reads the text,
 * substitute fills in placeholders, and matches compares an expected answer with an actual one.
 * The parser tests are a table of texts, each flattened by summary into one string, so a single
 * comparison covers names, line numbers, JSON text and error wording. The other two tests call
 * their function directly with JSON literals. No state is shared between tests, so a new row or
 * test can go in anywhere.
 */
#include "acceptance/cases_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// "Name[fixture]: command args -> result|error expected; ..." per case, or
// the error.
std::string summary(const std::string& text) {
  // A failed parse gets the prefix "error: ", while a file that parses but holds no case gives an
  // empty string, so the two outcomes stay distinct.
  const auto cases = acceptance::parse_cases(text);
  if (!cases) return "error: " + cases.error();
  std::string out;
  for (const auto& c : cases.value()) {
    if (!out.empty()) out += " | ";
    // The brackets are written even without a fixture, so a bare case reads "Second_2@11[]:" and
    // one with fixture f and the service reads "A@1[f+service]:".
    out += c.name + "@" + std::to_string(c.line) + "[" + c.fixture + (c.service ? "+service" : "") + "]:";
    for (const auto& call : c.calls)
      out += " " + call.command + "@" + std::to_string(call.line) + " " + call.args_json + " -> " +
             (call.rejected ? "error " : "result ") + call.expected_json + ";";
  }
  return out;
}

struct FileCase {
  std::string name;
  std::string text;
  std::string expected;
};

const std::vector<FileCase> k_files = {
    {"TwoCasesWithCommentsAndContinuations",
     "# about the file\n"
     "\n"
     "case First\n"
     "fixture camera-card\n"
     "call scan_directory {\"path\":\n"
     "    \"$FIXTURE\"}\n"
     "result {\"total_count\": 5,\n"
     "\t\"files\": []\n"
     "  # a comment between continuations\n"
     "   }\n"
     "case Second_2\n"
     "call cancel_upload {}\n"
     "error \"no\"\n",
     "First@3[camera-card]: scan_directory@5 {\"path\":\n\"$FIXTURE\"} -> result {\"total_count\": 5,\n"
     "\"files\": []\n}; | Second_2@11[]: cancel_upload@12 {} -> error \"no\";"},
    {"Empty", "# nothing yet\n", ""},
    {"DirectiveBeforeCase", "call x {}\nresult 1", "error: line 1: `call` before the first `case`"},
    {"BadCaseName", "case two words", "error: line 1: a case is named with letters, digits and '_', not `two words`"},
    {"DuplicateCaseName", "case A\ncall x {}\nresult 1\ncase A", "error: line 4: a second case named A"},
    {"CaseWithoutCalls", "case A\nfixture camera-card\ncase B\ncall x {}\nresult 1",
     "error: line 1: case A makes no call"},
    {"CallWithoutExpectation", "case A\ncall x {}\ncall y {}\nresult 1",
     "error: line 3: the call above has no `result` or `error`"},
    {"LastCallWithoutExpectation", "case A\ncall x {}", "error: the last call has no `result` or `error`"},
    {"ExpectationWithoutCall", "case A\nresult 1", "error: line 2: `result` without a call before it"},
    {"TwoExpectations", "case A\ncall x {}\nresult 1\nerror 2", "error: line 4: `error` without a call before it"},
    {"CallWithoutArguments", "case A\ncall x", "error: line 2: `call` takes a command and its JSON arguments"},
    {"ArgumentsNotJson", "case A\ncall x {,}", "error: line 2: the arguments are not JSON: {,}"},
    {"ExpectationNotJson", "case A\ncall x {}\nresult nul",
     "error: line 3: the expected result is not JSON: nul"},
    {"FixtureAfterCall", "case A\ncall x {}\nresult 1\nfixture camera-card",
     "error: line 4: one `fixture` per case, before its first call"},
    {"FixtureWithTwoNames", "case A\nfixture a b", "error: line 2: `fixture` takes one name"},
    {"UnknownDirective", "case A\nexpect 1", "error: line 2: unknown directive `expect`"},
    {"WithTheService", "case A\nfixture f\nservice\ncall x {}\nresult 1", "A@1[f+service]: x@4 {} -> result 1;"},
    {"ServiceAfterCall", "case A\ncall x {}\nresult 1\nservice",
     "error: line 4: one `service` per case, before its first call"},
    {"ServiceWithAName", "case A\nservice stand-in", "error: line 2: `service` takes nothing"},
};

class ParseCases : public testing::TestWithParam<FileCase> {};

TEST_P(ParseCases, ReadsCasesOrNamesTheFirstMistake) { EXPECT_EQ(summary(GetParam().text), GetParam().expected); }

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ParseCases, testing::ValuesIn(k_files),
                         [](const auto& info) { return info.param.name; });

TEST(Substitute, ReplacesPlaceholdersInStringsAndKeysOnly) {
  // Both values are chosen to trip a plain text replacement. The quotes in $DATA must come out
  // escaped for the result to stay JSON, and the "$DATA" inside the value of $FIXTURE must
  // survive, which shows that replaced text is not scanned again.
  const std::map<std::string, std::string> values = {{"$DATA", "/d \"q\""}, {"$FIXTURE", "/f/$DATA"}};
  // The comparison is on text, so it also pins that keys keep their input order. The unknown
  // "$OTHER" passes through unchanged.
  EXPECT_EQ(acceptance::substitute(R"({"path":"$DATA/x","$FIXTURE":["$DATA$DATA",1,"$OTHER"],"b":{"n":null}})", values),
            R"({"path":"/d \"q\"/x","/f/$DATA":["/d \"q\"/d \"q\"",1,"$OTHER"],"b":{"n":null}})");
}

struct MatchCase {
  std::string expected;
  std::string actual;
  bool matches;
};

TEST(Matches, ComparesValuesAndExpandsWildcardsInExpectedStrings) {
  // Numbers compare by value (1 equals 1.0) and key order is ignored, but array order counts and
  // an extra key on either side is a mismatch. "$*" may match nothing, yet the fixed parts around
  // it may not overlap: "ab$*b" needs two b's, so "ab" fails. The wildcard stands for string
  // content, so it does not match the number 1, and malformed expected JSON is a mismatch rather
  // than an exception.
  const std::vector<MatchCase> cases = {
      {R"({"a":1,"b":[true,null]})", R"({"b":[true,null],"a":1.0})", true},
      {R"({"a":1})", R"({"a":1,"b":2})", false},
      {R"({"a":1,"b":2})", R"({"a":1})", false},
      {"[1,2]", "[2,1]", false},
      {R"("x")", R"(["x"])", false},
      {R"("moved to /d/m.corrupt-$*; re-seed")", R"("moved to /d/m.corrupt-20240501T1000Z; re-seed")", true},
      {R"("moved to /d/m.corrupt-$*; re-seed")", R"("moved to /d/other; re-seed")", false},
      {R"("$*")", R"("")", true},
      {R"("a$*b$*c")", R"("a-b-b-c")", true},
      {R"("ab$*b")", R"("ab")", false},
      {R"("$*")", "1", false},
      {R"("1")", "1", false},
      {"{", "{}", false},
  };
  for (const auto& c : cases) EXPECT_EQ(acceptance::matches(c.expected, c.actual), c.matches) << c.expected << " vs " << c.actual;
}

}  // namespace
