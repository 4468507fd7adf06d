/*
 * Checks how a home folder's path is parsed into a HomeForm, and how text that spells this path,
 * plainly or encoded, gets <HOME> in its place. One table drives parse_home and a second drives
 * redact_home_text, which takes the home as a path. Single tests then hand parsed forms to
 * redact_forms, and the last ones call redact_log_message and redact_user_path, which take no home
 * and are checked against the process's own. The tests share only constants, and the two sample
 * homes must stay above the table that copies them during initialisation.
 */
#include "error_redaction/home.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using error_redaction::HomeForm;

// --- Parsing a home path ---------------------------------------------------------

struct ParseCase {
  std::string name;
  std::string home;
  // Holds the segments, then windows_style, then rooted; std::nullopt stands for a home without a
  // single segment.
  std::optional<HomeForm> expected;
};

const std::vector<ParseCase> k_parse_cases = {
    {"Posix", "/Users/ana", HomeForm{{"Users", "ana"}, false, true}},
    {"PosixDoubledAndTrailingSlashes", "//Users//ana/", HomeForm{{"Users", "ana"}, false, true}},
    {"Relative", "home/ana", HomeForm{{"home", "ana"}, false, false}},
    {"WindowsDrive", "C:\\Users\\Ana", HomeForm{{"C:", "Users", "Ana"}, true, false}},
    {"WindowsDriveForwardSlashes", "C:/Users/Ana", HomeForm{{"C:", "Users", "Ana"}, true, false}},
    {"WindowsVerbatimPrefix", "\\\\?\\C:\\Users\\Ana", HomeForm{{"C:", "Users", "Ana"}, true, false}},
    {"WindowsUnc", "\\\\server\\share\\ana", HomeForm{{"server", "share", "ana"}, true, false}},
    {"BackslashMakesWindows", "/home/a\\b", HomeForm{{"home", "a", "b"}, true, false}},
    {"Empty", "", std::nullopt},
    {"RootOnly", "/", std::nullopt},
    {"SeparatorsOnly", "\\\\?\\", std::nullopt},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseHome : public testing::TestWithParam<ParseCase> {};
TEST_P(ParseHome, GivesExpectedForm) {
  EXPECT_EQ(error_redaction::parse_home(GetParam().home), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, ParseHome, testing::ValuesIn(k_parse_cases),
                         [](const auto& info) { return info.param.name; });

// --- Redacting with one home -----------------------------------------------------

struct RedactCase {
  std::string name;  // the test id: letters and digits only
  // The three texts have the same type, so a row with two of them swapped still compiles; keep the
  // order home, input, expected.
  std::string home;
  // C++ escapes add a layer of their own: "C:\\\\Users" in the table is the text C:\\Users, which
  // is how JSON spells C:\Users.
  std::string input;
  // Only the matched stretch is replaced and the rest keeps its spelling: %2FUsers%2Fana%2Fx
  // becomes <HOME>%2Fx, with the last separator still encoded.
  std::string expected;
};

const std::string k_posix = "/Users/ana";
// Matched without regard to letter case, unlike the POSIX home. The drive may also be spelled C|
// or c$, be a folder as in /mnt/c, or be absent. Since \Users\Ana matches without a drive,
// D:\Users\Ana becomes D:<HOME>, with the other drive left in front.
const std::string k_windows = "C:\\Users\\Ana";

// A match counts only where the last segment ends. A dot goes on with the name when a letter,
// digit or hyphen follows, so ana.bak is kept, while ana. at the end of the text gives <HOME>.
// with its full stop. A space ends a POSIX home; in a Windows path Ana Lee\x is kept as a longer
// name, but Ana and more text is redacted. ~1 after the name is a Windows short name and is kept
// there, yet ends a POSIX home. Doubly encoded text is undone in steps: %252F to %2F to a slash.
const std::vector<RedactCase> k_redact_cases = {
    // POSIX: whole paths only, compared case-sensitively.
    {"PosixPlain", k_posix, "open /Users/ana/Pictures/x.jpg failed", "open <HOME>/Pictures/x.jpg failed"},
    {"PosixWholeText", k_posix, "/Users/ana", "<HOME>"},
    {"PosixTwice", k_posix, "a /Users/ana b /Users/ana/c", "a <HOME> b <HOME>/c"},
    {"PosixLongerName", k_posix, "/Users/anabel/x", "/Users/anabel/x"},
    {"PosixHyphenName", k_posix, "/Users/ana-lee/x", "/Users/ana-lee/x"},
    {"PosixUnderscoreName", k_posix, "/Users/ana_b", "/Users/ana_b"},
    {"PosixOtherCase", k_posix, "/users/ana /Users/Ana", "/users/ana /Users/Ana"},
    {"PosixNoHome", k_posix, "copied 12 files from /Volumes/CARD to %2Ftmp &amp; C:\\x",
     "copied 12 files from /Volumes/CARD to %2Ftmp &amp; C:\\x"},
    {"PosixRunOfSlashes", k_posix, "/Users//ana", "<HOME>"},
    {"PosixLeadingYenIsNoSlash", k_posix, "\xC2\xA5Users/ana", "\xC2\xA5Users/ana"},
    {"PosixSpaceEndsHome", k_posix, "/Users/ana lee", "<HOME> lee"},
    // Dots, tildes and what follows the last segment.
    {"PosixDotExtension", k_posix, "/Users/ana.bak", "/Users/ana.bak"},
    {"PosixFullStopAtEnd", k_posix, "saved in /Users/ana.", "saved in <HOME>."},
    {"PosixDotThenSlash", k_posix, "/Users/ana./x", "<HOME>./x"},
    {"PosixDotThenAccentedLetter", k_posix, "/Users/ana.\xC3\xA9", "/Users/ana.\xC3\xA9"},
    {"PosixDotThenHyphen", k_posix, "/Users/ana.-", "/Users/ana.-"},
    {"PosixTildeDigit", k_posix, "/Users/ana~1", "<HOME>~1"},
    {"PosixCombiningMark", k_posix, "/Users/ana\xCC\x81/x", "/Users/ana\xCC\x81/x"},
    {"PosixSuperscriptTwo", k_posix, "/Users/ana\xC2\xB2", "/Users/ana\xC2\xB2"},
    {"PosixFeminineOrdinal", k_posix, "/Users/ana\xC2\xAA", "/Users/ana\xC2\xAA"},
    {"PosixPercentEncodedLetter", k_posix, "/Users/ana%62", "/Users/ana%62"},
    // Encoded separators and characters.
    {"PosixPercentOnce", k_posix, "%2FUsers%2Fana%2Fx", "<HOME>%2Fx"},
    {"PosixPercentTwice", k_posix, "%252FUsers%252Fana", "<HOME>"},
    {"PosixPercentCharacters", k_posix, "/Users/%61%6Ea/x", "<HOME>/x"},
    {"PosixJsonEscape", k_posix, "\\u002fUsers\\u002Fana", "<HOME>"},
    {"PosixHtmlEntities", k_posix, "&#47;Users&#X2F;ana", "<HOME>"},
    {"PosixFullWidthSolidus", k_posix, "\xEF\xBC\x8FUsers\xEF\xBC\x8F" "ana", "<HOME>"},
    {"PosixJsonEscapedSlashes", k_posix, "{\"p\":\"\\/Users\\/ana\\/x\"}", "{\"p\":\"\\<HOME>\\/x\"}"},

    // Windows drive form: letter case, drive spellings.
    {"WinPlain", k_windows, "C:\\Users\\Ana\\x", "<HOME>\\x"},
    {"WinLowerCaseForwardSlashes", k_windows, "c:/users/ana/x", "<HOME>/x"},
    {"WinUpperCase", k_windows, "C:\\USERS\\ANA", "<HOME>"},
    {"WinPipeDrive", k_windows, "C|\\Users\\Ana", "<HOME>"},
    {"WinPercentEncoded", k_windows, "C%3A%5CUsers%5CAna", "<HOME>"},
    {"WinPercentEncodedTwice", k_windows, "C%3a%255cUsers%255CAna", "<HOME>"},
    {"WinFileUrl", k_windows, "file:///C%7C/Users/Ana/x", "file:///<HOME>/x"},
    {"WinAdminShare", k_windows, "c$\\Users\\ana", "<HOME>"},
    {"WinAdminShareEncoded", k_windows, "C%24\\Users\\Ana", "<HOME>"},
    {"WinJsonEscapedBackslashes", k_windows, "C:\\\\Users\\\\Ana", "<HOME>"},
    {"WinJsonUnicodeSeparators", k_windows, "C:\\u005cUsers\\u005CAna", "<HOME>"},
    {"WinHtmlEntities", k_windows, "C:&#92;Users&#x5C;Ana", "<HOME>"},
    {"WinFullWidthReverseSolidus", k_windows, "C:\xEF\xBC\xBCUsers\xEF\xBC\xBC" "Ana", "<HOME>"},
    {"WinYenSign", k_windows, "C:\xC2\xA5Users\xC2\xA5" "Ana\xC2\xA5x", "<HOME>\xC2\xA5x"},
    {"WinOtherUser", k_windows, "C:\\Users\\Bob\\x", "C:\\Users\\Bob\\x"},
    // Windows prefixes in front of the drive.
    {"WinVerbatim", k_windows, "\\\\?\\C:\\Users\\Ana\\x", "<HOME>\\x"},
    {"WinDevice", k_windows, "at \\\\.\\C:\\Users\\Ana", "at <HOME>"},
    {"WinQuestionMarkAfterOneSeparator", k_windows, "x\\?\\C:\\Users\\Ana", "x\\?\\<HOME>"},
    {"WinLocalhostShare", k_windows, "\\\\localhost\\c$\\Users\\Ana", "<HOME>"},
    {"WinLoopbackShareSlashes", k_windows, "//127.0.0.1/C$/Users/Ana/x", "<HOME>/x"},
    {"WinVerbatimUncLoopback", k_windows, "\\\\?\\UNC\\127.0.0.1\\c$\\Users\\Ana", "<HOME>"},
    {"WinVerbatimUncLocalhost", k_windows, "\\\\?\\unc\\LOCALHOST\\c%24\\Users\\Ana", "<HOME>"},
    {"WinRemoteShareKeepsHost", k_windows, "\\\\server\\c$\\Users\\Ana", "\\\\server\\<HOME>"},
    // Windows without the drive spelled.
    {"WinMnt", k_windows, "/mnt/c/Users/Ana/x", "<HOME>/x"},
    {"WinCygdrive", k_windows, "cd /cygdrive/C/Users/Ana/x", "cd <HOME>/x"},
    {"WinBackslashDriveFolder", k_windows, "\\c\\Users\\Ana", "<HOME>"},
    {"WinDriveRelative", k_windows, "\\Users\\Ana\\x", "<HOME>\\x"},
    {"WinOtherDrive", k_windows, "D:\\Users\\Ana", "D:<HOME>"},
    // Windows boundaries: short names and names with spaces.
    {"WinShortName", k_windows, "C:\\Users\\ANA~1", "C:\\Users\\ANA~1"},
    {"WinTildeLetter", k_windows, "C:\\Users\\Ana~x", "<HOME>~x"},
    {"WinLongerNameWithSpace", k_windows, "C:\\Users\\Ana Lee\\x", "C:\\Users\\Ana Lee\\x"},
    {"WinLongerNameWithSpaceEncoded", k_windows, "C:%5CUsers%5CAna%20Lee%5Cx", "C:%5CUsers%5CAna%20Lee%5Cx"},
    {"WinLongerNameWithSpaceJson", k_windows, "C:\\\\Users\\\\Ana Lee\\\\x", "C:\\\\Users\\\\Ana Lee\\\\x"},
    {"WinSpaceThenText", k_windows, "C:\\Users\\Ana and more text", "<HOME> and more text"},
    {"WinSpaceThenPunctuation", k_windows, "C:\\Users\\Ana (old)", "<HOME> (old)"},
    {"WinSpaceAfterForwardSlashes", k_windows, "C:/Users/Ana Lee/x", "<HOME> Lee/x"},
    {"WinSpaceThenEscapeSequence", k_windows, "C:\\Users\\Ana done\\n", "<HOME> done\\n"},

    // Homes containing a space.
    {"SpacePlain", "/home/ana lee", "/home/ana lee/x", "<HOME>/x"},
    {"SpacePercent", "/home/ana lee", "/home/ana%20lee/x", "<HOME>/x"},
    {"SpacePercentTwice", "/home/ana lee", "%252Fhome%252Fana%2520lee", "<HOME>"},
    {"SpacePlus", "/home/ana lee", "/home/ana+lee", "<HOME>"},
    {"SpaceShellEscaped", "/home/ana lee", "/home/ana\\ lee/x", "<HOME>/x"},
    {"SpaceShellEscapedInJson", "/home/ana lee", "/home/ana\\\\ lee", "<HOME>"},
    {"SpaceNotUnderscore", "/home/ana lee", "/home/ana_lee", "/home/ana_lee"},
    {"SpaceWindowsEncoded", "C:\\Users\\Ana Lee", "C:%5CUsers%5CAna%20Lee%5Cx", "<HOME>%5Cx"},
    {"SpaceWindowsPlus", "C:\\Users\\Ana Lee", "c:/users/ana+lee", "<HOME>"},

    // Characters beyond ASCII: UTF-8, Latin-1 percent byte, Unicode escapes.
    {"NonAsciiPlain", "/home/zo\xC3\xAB", "/home/zo\xC3\xAB/x", "<HOME>/x"},
    {"NonAsciiPercentUtf8", "/home/zo\xC3\xAB", "/home/zo%c3%AB/x", "<HOME>/x"},
    {"NonAsciiPercentLatin1", "/home/zo\xC3\xAB", "%2Fhome%2Fzo%EB", "<HOME>"},
    {"NonAsciiJsonEscape", "/home/zo\xC3\xAB", "\\u002fhome\\u002fzo\\u00eb", "<HOME>"},
    {"NonAsciiJsonEscapeDoubled", "/home/zo\xC3\xAB", "/home/zo\\\\u00eb", "<HOME>"},
    {"NonAsciiBracedEscape", "/home/zo\xC3\xAB", "/home/zo\\u{eb}", "<HOME>"},
    {"NonAsciiOtherCasePosix", "/home/zo\xC3\xAB", "/home/zo\\u00cb /home/zo%CB", "/home/zo\\u00cb /home/zo%CB"},
    {"NonAsciiSurrogateEscape", "/home/zo\xC3\xAB", "/home/zo\\ud800", "/home/zo\\ud800"},
    {"NonAsciiUnicodeEscapeAfterJsonSeparator", "C:\\Users\\\xC3\x9Cnal", "C:\\\\Users\\\\\\u00dcnal\\\\x",
     "<HOME>\\\\x"},
    {"NonAsciiEscapeOtherCaseWindows", "C:\\Users\\\xC3\x9Cnal", "C:\\Users\\\\u00fcnal", "<HOME>"},
    {"NonAsciiLatin1OtherCaseWindows", "C:\\Users\\\xC3\x9Cnal", "C:\\Users\\%FCnal", "<HOME>"},

    // Windows case folding through the full Unicode case mappings.
    {"FoldCapitalSharpS", "C:\\Users\\Stra\xC3\x9F" "e", "C:\\USERS\\STRA\xE1\xBA\x9E" "E", "<HOME>"},
    {"FoldSharpSIsNotTwoLetters", "C:\\Users\\Stra\xC3\x9F" "e", "C:\\Users\\STRASSE", "C:\\Users\\STRASSE"},
    {"FoldDotlessI", "C:\\Users\\Ilker", "C:\\Users\\\xC4\xB1lker", "<HOME>"},
    {"FoldDottedCapitalIIsNotI", "C:\\Users\\\xC4\xB0lker", "C:\\Users\\ilker", "C:\\Users\\ilker"},
    {"FoldKelvinSign", "C:\\Users\\Kai", "C:\\Users\\\xE2\x84\xAA" "ai", "<HOME>"},
    {"FoldNotForPosix", "/home/Kai", "/home/\xE2\x84\xAA" "ai /home/kai", "/home/\xE2\x84\xAA" "ai /home/kai"},

    // A UNC home is matched from its server name on.
    {"UncHome", "\\\\server\\share\\ana", "\\\\SERVER\\share\\Ana\\x", "\\\\<HOME>\\x"},

    // A home that does not parse changes nothing.
    {"RootHome", "/", "/Users/ana and /", "/Users/ana and /"},
    {"EmptyHome", "", "/Users/ana", "/Users/ana"},
};

void PrintTo(const RedactCase& c, std::ostream* os) { *os << c.name; }

class RedactHomeText : public testing::TestWithParam<RedactCase> {};
TEST_P(RedactHomeText, GivesExpectedText) {
  // The text comes first and the home second, the reverse of the order in RedactCase.
  EXPECT_EQ(error_redaction::redact_home_text(GetParam().input, GetParam().home), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, RedactHomeText, testing::ValuesIn(k_redact_cases),
                         [](const auto& info) { return info.param.name; });

// --- Several forms -----------------------------------------------------------------

TEST(RedactForms, LongestMatchWins) {
  // Dereferencing is allowed because both paths have segments, so parse_home gives a form for
  // each.
  const std::vector<HomeForm> forms = {*error_redaction::parse_home("/Users/ana/work"),
                                       *error_redaction::parse_home("/Users/ana")};
  // Both forms match at the start of the text. Had the shorter one been taken, the result would
  // begin with <HOME>/work/x and still show a folder of the longer home.
  EXPECT_EQ(error_redaction::redact_forms("/Users/ana/work/x and /Users/ana/y", forms),
            "<HOME>/x and <HOME>/y");
}

TEST(RedactForms, NoFormsCopiesText) {
  // An empty list is valid input and gives the text back, not an empty result.
  EXPECT_EQ(error_redaction::redact_forms("/Users/ana", {}), "/Users/ana");
}

TEST(RedactForms, IllFormedUtf8PassesThrough) {
  const std::vector<HomeForm> forms = {*error_redaction::parse_home(k_posix)};
  // E2 82 is the start of a three-byte character cut short, FF never occurs in UTF-8, and C3 lacks
  // its second byte. None of them hides the home beside it: the FF after ana ends the name,
  // whereas a whole accented letter or combining mark there would make it a longer one.
  const std::string text = "\xE2\x82/Users/ana\xFF\xC3";
  EXPECT_EQ(error_redaction::redact_forms(text, forms), "\xE2\x82<HOME>\xFF\xC3");
}

// --- The process's own home ----------------------------------------------------------

// The process home spelled plainly with its own separator, so the tests hold
// for whatever home the test machine has.
std::optional<std::string> spelled_process_home() {
  const auto& forms = error_redaction::home_forms();
  if (forms.empty()) return std::nullopt;
  // Only the first form is spelled out; one is enough, as the tests need just some text that must
  // be redacted.
  const HomeForm& form = forms.front();
  const std::string sep = form.windows_style ? "\\" : "/";
  // A Windows form is not rooted, so its text starts with the first segment, such as C:, and gets
  // no separator in front.
  std::string out = form.rooted ? sep : "";
  // Separators go between segments only: Users and ana, rooted, give /Users/ana, with no slash at
  // the end, so a test can append its own.
  for (std::size_t i = 0; i < form.segments.size(); ++i) out += (i == 0 ? "" : sep) + form.segments[i];
  return out;
}

TEST(RedactLogMessage, UnchangedTextGivesNothing) {
  // The empty optional, in place of a copy of the message, tells the caller that nothing was
  // redacted.
  EXPECT_EQ(error_redaction::redact_log_message("ingest finished: 12 files, 0 errors"), std::nullopt);
}

TEST(RedactLogMessage, RedactsProcessHome) {
  const auto home = spelled_process_home();
  // GTEST_SKIP returns from the test, so the dereference below is not reached without a value.
  if (!home) GTEST_SKIP() << "this process has no home directory";
  EXPECT_EQ(error_redaction::redact_log_message("scan of " + *home + "/Pictures failed"),
            "scan of <HOME>/Pictures failed");
}

TEST(RedactUserPath, RedactsProcessHome) {
  const auto home = spelled_process_home();
  if (!home) GTEST_SKIP() << "this process has no home directory";
  EXPECT_EQ(error_redaction::redact_user_path(std::filesystem::path(*home) / "x.jpg"), "<HOME>/x.jpg");
  // Here a byte that is not UTF-8 is replaced by U+FFFD, the bytes EF BF BD, even though no home
  // is found; redact_forms leaves such bytes as they are.
  EXPECT_EQ(error_redaction::redact_user_path("/\xFF/x"), "/\xEF\xBF\xBD/x");
}

}  // namespace
