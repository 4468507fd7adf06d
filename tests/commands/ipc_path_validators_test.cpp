/*
 * Feeds two tables of named inputs to the export stem validator and to the two S3 URL validators.
 * A row becomes one test, so a failure names the input that caused it. An accepted stem has to
 * come back unchanged, and a refused one has to give a fixed error text. Both URL validators get
 * the same address and the same local flag and have to reach the same verdict, differing just in
 * the error they return.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/ipc_path.hpp"

namespace {

using commands::ipc_path::validate_export_stem;
using commands::ipc_path::validate_presigned_put_url;
using commands::ipc_path::validate_s3_https_url;

// The name becomes the last part of the test's name, so it has to be unique in its table and made
// of letters and digits.
struct StemCase {
  std::string name;
  std::string stem;
  bool passes;
};

// The length limit is 200: the row of 196 letters plus 4 other characters sits exactly on it, and
// 201 is refused. Device names are compared without case and up to the first dot, so "Aux.tar.gz"
// is refused as "Aux", while "COM0", "COM10" and "CONSOLE" are ordinary names. NulByte passes its
// length of 3 because a plain literal would end at the zero and leave "a", which is accepted.
const std::vector<StemCase> k_stems = {
    {"SingleLetter", "a", true},
    {"Mixed", "A-1_b.c", true},
    {"MaxLength", std::string(200, 'x'), true},
    {"MaxLengthAllCharacters", std::string(196, 'a') + "-_.9", true},
    {"Com0", "COM0", true},
    {"Com10", "COM10", true},
    {"Console", "CONSOLE", true},
    {"ConInsideName", "icon.jpg", true},
    {"Lpt0WithExtension", "lpt0.x", true},
    {"Empty", "", false},
    {"TooLong", std::string(201, 'x'), false},
    {"Hidden", ".hidden", false},
    {"TrailingDot", "name.", false},
    {"DoubleDot", "a..b", false},
    {"Space", "a b", false},
    {"Slash", "a/b", false},
    {"Backslash", "a\\b", false},
    {"NonAscii", "caf\xc3\xa9", false},
    {"NulByte", std::string("a\0b", 3), false},
    {"Con", "CON", false},
    {"ConLowerWithExtension", "con.txt", false},
    {"Prn", "prn", false},
    {"Aux", "Aux.tar.gz", false},
    {"NulDevice", "NUL", false},
    {"Com1", "COM1", false},
    {"Lpt9MixedCase", "Lpt9.x", false},
};

class ExportStem : public testing::TestWithParam<StemCase> {};

TEST_P(ExportStem, PassesOrIsRefused) {
  const auto r = validate_export_stem(GetParam().stem);
  // The ASSERT forms end the test on a wrong verdict, so neither value() nor error() is then read
  // from a result that does not hold it.
  if (GetParam().passes) {
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r.value(), GetParam().stem);
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "invalid export stem");
  }
}

// Builds names such as Cases/ExportStem.PassesOrIsRefused/Com10, which can be given to the test
// filter to run one row.
INSTANTIATE_TEST_SUITE_P(Cases, ExportStem, testing::ValuesIn(k_stems),
                         [](const auto& info) { return info.param.name; });

// A scoped enum does not convert from bool, so a row that swaps this flag with the expected
// verdict does not compile.
enum class Local : bool { Off = false, On = true };

struct UrlCase {
  std::string name;
  std::string url;
  Local allow_local;
  bool passes;
};

const std::vector<UrlCase> k_urls = {
    // The service's endpoint layouts.
    {"Global", "https://bucket.s3.amazonaws.com/key.pdf", Local::Off, true},
    {"GlobalWithoutBucket", "https://s3.amazonaws.com/bucket/key", Local::Off, true},
    {"ManyBucketLabels", "https://my.dotted.bucket.s3.amazonaws.com/k", Local::Off, true},
    {"Regional", "https://bucket.s3.us-east-1.amazonaws.com/k", Local::Off, true},
    {"RegionalThreeWordRegion", "https://bucket.s3.us-gov-west-1.amazonaws.com/k", Local::Off, true},
    {"DualStack", "https://bucket.s3.dualstack.eu-central-1.amazonaws.com/k", Local::Off, true},
    {"Accelerate", "https://bucket.s3-accelerate.amazonaws.com/k", Local::Off, true},
    {"AccelerateDualStack", "https://bucket.s3-accelerate.dualstack.amazonaws.com/k", Local::Off, true},
    {"LaterLabelCompletesLayout", "https://s3.us-east.s3.amazonaws.com/k", Local::Off, true},
    {"UpperCaseSchemeAndHost", "HTTPS://Bucket.S3.US-EAST-1.AmazonAWS.com/Key", Local::Off, true},
    {"PortQueryFragment", "https://bucket.s3.amazonaws.com:8443/k?X-Amz-Signature=ab&x=1#frag", Local::Off, true},
    {"UserInfo", "https://user:pw@bucket.s3.amazonaws.com/k", Local::Off, true},
    {"PercentEncodedHost", "https://%62ucket.s3.amazonaws.com/k", Local::Off, true},
    {"RegionTwoParts", "https://bucket.s3.us-east.amazonaws.com/k", Local::Off, false},
    {"RegionLetterAfterNumber", "https://bucket.s3.us-east-1a.amazonaws.com/k", Local::Off, false},
    {"RegionUpperOnlyAfterLowering", "https://bucket.s3.us_east-1.amazonaws.com/k", Local::Off, false},
    {"DualStackWithoutRegion", "https://bucket.s3.dualstack.amazonaws.com/k", Local::Off, false},
    {"AccelerateWithRegion", "https://bucket.s3-accelerate.us-east-1.amazonaws.com/k", Local::Off, false},
    {"ServiceLabelMissing", "https://bucket.amazonaws.com/k", Local::Off, false},
    {"DomainOnly", "https://amazonaws.com/k", Local::Off, false},
    {"DomainInTheMiddle", "https://bucket.s3.amazonaws.com.evil.example/k", Local::Off, false},
    {"DomainWithoutDot", "https://s3.evilamazonaws.com/k", Local::Off, false},
    {"EmptyLabel", "https://bucket..s3.amazonaws.com/k", Local::Off, false},
    {"TrailingDot", "https://bucket.s3.amazonaws.com./k", Local::Off, false},
    {"BadPort", "https://bucket.s3.amazonaws.com:99999/k", Local::Off, false},
    {"HttpScheme", "http://bucket.s3.amazonaws.com/k", Local::Off, false},
    {"HttpSchemeEvenWithLocal", "http://bucket.s3.us-east-1.amazonaws.com/k", Local::On, false},
    {"OtherScheme", "ftp://bucket.s3.amazonaws.com/k", Local::On, false},
    {"UserInfoHidesHost", "https://bucket.s3.amazonaws.com@evil.example/k", Local::Off, false},
    {"FragmentHidesHost", "https://evil.example#@bucket.s3.amazonaws.com/k", Local::Off, false},
    // Read as a path separator by the URL rules but as part of the user name
    // by the downloader, or the other way round: refused either way.
    {"BackslashBeforeAt", "https://bucket.s3.amazonaws.com\\@evil.example/k", Local::Off, false},
    {"BackslashInUserInfo", "https://evil.example\\@bucket.s3.amazonaws.com/k", Local::Off, false},
    {"NonAsciiHost", "https://bucket.\xef\xbd\x93\xef\xbc\x93.amazonaws.com/k", Local::Off, false},
    {"Nul", std::string("https://bucket.s3.amazonaws.com/k\0", 34), Local::Off, false},
    // Local endpoints.
    {"LocalhostWithoutFlag", "http://localhost:9000/bucket/k", Local::Off, false},
    {"LocalhostWithFlag", "http://localhost:9000/bucket/k", Local::On, true},
    {"LoopbackHttpsWithFlag", "https://127.0.0.1/k", Local::On, true},
    {"LoopbackWithoutFlag", "https://127.0.0.1/k", Local::Off, false},
    {"LoopbackHexForm", "http://0x7f.1:9000/k", Local::On, true},
    {"UpperCaseLocalhost", "HTTP://LOCALHOST/k", Local::On, true},
    {"LocalhostSuffix", "http://localhost.example/k", Local::On, false},
    {"LocalhostAsSubdomain", "https://localhost.s3.amazonaws.com.example/k", Local::On, false},
    {"OtherLoopbackAddress", "http://127.0.0.2/k", Local::On, false},
    {"Ipv6Loopback", "http://[::1]/k", Local::On, false},
    {"LocalhostTrailingDot", "http://localhost./k", Local::On, false},
    // Not URLs, or URLs without a host.
    {"Empty", "", Local::On, false},
    {"NotAUrl", "not a url", Local::On, false},
    {"RelativePath", "/bucket/key", Local::On, false},
    {"NoHost", "https://", Local::On, false},
    {"DataUrl", "data:text/plain,hello", Local::On, false},
    {"MissingScheme", "bucket.s3.amazonaws.com/k", Local::Off, false},
};

class S3Url : public testing::TestWithParam<UrlCase> {};

TEST_P(S3Url, PassesOrIsRefusedWithItsText) {
  const auto& c = GetParam();
  const bool local = c.allow_local == Local::On;
  // Both validators run before the branch, so a row fails if just one of them changes its mind
  // about a host.
  const auto r = validate_s3_https_url(c.url, local);
  const auto put = validate_presigned_put_url(c.url, local);
  if (c.passes) {
    // Text streamed into a gtest check is evaluated just when the check fails, so error() is not
    // called on a success here.
    EXPECT_TRUE(r) << r.error();
    EXPECT_TRUE(put);
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "URL is not an allowed S3 endpoint");
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error(), "upload URL is not an allowed S3 endpoint");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, S3Url, testing::ValuesIn(k_urls), [](const auto& info) { return info.param.name; });

}  // namespace
