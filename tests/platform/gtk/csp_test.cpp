/*
 * Checks which hosts the content security policy admits in frames for each build environment.
 * Every case passes an environment and a local service URL through csp_hosts_for() and
 * declared_csp(), then compares the frame-src list, order included, with two fixed sources plus
 * the case's extras.
 */
#include "platform/gtk/csp.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using app::BuildEnv;

// Returns the sources of the first frame-src directive. Without one the result is empty, which
// can't equal an expected list, since that holds at least two entries.
std::vector<std::string> frame_sources(BuildEnv env, std::string_view local_service) {
  for (auto& directive : platform::gtk::declared_csp(platform::gtk::csp_hosts_for(env, local_service)))
    if (directive.name == "frame-src") return directive.sources;
  return {};
}

struct FrameCase {
  std::string name;
  BuildEnv env;
  std::string local_service;
  std::vector<std::string> extra;  // after 'self' and Google's sign-in host
};

class FrameSources : public testing::TestWithParam<FrameCase> {};

// The signed agreement is shown in a frame of its presigned object-storage
// URL; the frame admits that host and no wider one.
TEST_P(FrameSources, AdmitTheSignedDocumentHostsOfTheBuild) {
  const auto& c = GetParam();
  std::vector<std::string> expected = {"'self'", "https://accounts.google.com"};
  expected.insert(expected.end(), c.extra.begin(), c.extra.end());
  EXPECT_EQ(frame_sources(c.env, c.local_service), expected);
}

const std::vector<std::string> k_s3 = {"https://*.s3.amazonaws.com", "https://*.s3.us-east-1.amazonaws.com"};

INSTANTIATE_TEST_SUITE_P(
    Builds, FrameSources,
    testing::Values(
        FrameCase{"LocalStandIn", BuildEnv::Local, "http://127.0.0.1:8787", {"http://127.0.0.1:8787"}},
        FrameCase{"LocalStandInWithPath", BuildEnv::Local, "http://127.0.0.1:8787/api/", {"http://127.0.0.1:8787"}},
        FrameCase{"LocalByName", BuildEnv::Local, "http://localhost:9000", {"http://localhost:9000"}},
        FrameCase{"LocalIpv6", BuildEnv::Local, "http://[::1]:9000", {"http://[::1]:9000"}},
        FrameCase{"LocalWithoutService", BuildEnv::Local, "", {}},
        FrameCase{"LocalRemoteService", BuildEnv::Local, "https://staging.example.com", {}},
        FrameCase{"LocalLoopbackLookalike", BuildEnv::Local, "http://127.0.0.1.example.com:8787", {}},
        FrameCase{"LocalUserInfo", BuildEnv::Local, "http://127.0.0.1@example.com", {}},
        FrameCase{"LocalBadPort", BuildEnv::Local, "http://127.0.0.1:87x7", {}},
        FrameCase{"LocalHttps", BuildEnv::Local, "https://127.0.0.1:8787", {}},
        FrameCase{"Qa", BuildEnv::Qa, "http://127.0.0.1:8787", k_s3},
        FrameCase{"Prod", BuildEnv::Prod, "http://127.0.0.1:8787", k_s3}),
    [](const auto& info) { return info.param.name; });

}  // namespace
