/*
 * Checks how the GTK shell is configured and what it admits. A build environment and a set of
 * script hashes go into build_context, which yields the identity, link schemes, window and updater
 * settings; page_csp then turns that context and a page path into one content security policy
 * string. Separately, main_window_grant lists shell operations, and admits decides on a single
 * call from its name, its arguments and the window it came from.
 */
#include "platform/gtk/app_context.hpp"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "lib/command_call.hpp"
#include "platform/gtk/permissions.hpp"

namespace {

using app::BuildEnv;

struct IdentityCase {
  std::string name;
  app::BuildEnv env;
  std::string product, identifier, scheme;
};

class Identity : public testing::TestWithParam<IdentityCase> {};

TEST_P(Identity, FollowsTheBuildEnvironment) {
  const auto& c = GetParam();
  const auto context = platform::gtk::build_context(c.env, {});
  EXPECT_EQ(context.identity.product_name, c.product);
  EXPECT_EQ(context.identity.identifier, c.identifier);
  EXPECT_EQ(context.deep_link_schemes, std::vector<std::string>{c.scheme});
  EXPECT_EQ(context.window.label, "main");
  EXPECT_EQ(context.window.url, "index.html");
  EXPECT_EQ(context.window.title, "Lumenfold Photographer");
  EXPECT_EQ(context.window.min_width, 900);
  EXPECT_EQ(context.window.min_height, 600);
  ASSERT_EQ(context.updater.endpoints.size(), 1u);
  // Only the end of the address is compared, which leaves the host open.
  EXPECT_TRUE(context.updater.endpoints[0].ends_with("/downloads/photographer/stable/latest.json"));
  EXPECT_EQ(context.updater.pubkey.size(), 152u);
}

// Local and Prod expect the same identity; only Qa has a product name, identifier and link scheme
// of its own.
INSTANTIATE_TEST_SUITE_P(
    Envs, Identity,
    testing::Values(
        IdentityCase{"Local", app::BuildEnv::Local, "Lumenfold", "com.lumenfold.photographer", "lumenfold"},
        IdentityCase{"Qa", app::BuildEnv::Qa, "Lumenfold (QA)", "com.lumenfold.photographer.qa", "lumenfold-qa"},
        IdentityCase{"Prod", app::BuildEnv::Prod, "Lumenfold", "com.lumenfold.photographer", "lumenfold"}),
    [](const auto& info) { return info.param.name; });

TEST(PageCsp, ListsTheDirectivesInOrderWithTheHashesAfterTheDeclaredSources) {
  // These arrays need static storage because pages is itself a constant that refers to page, and a
  // constant may hold the address only of a static object.
  static constexpr std::array<std::string_view, 2> global = {"'sha256-g1'", "'sha256-g2'"};
  static constexpr std::array<std::string_view, 1> page = {"'sha256-p'"};
  static constexpr std::array<platform::gtk::PageHashes, 1> pages = {{{"/index.html", page}}};
  const auto context = platform::gtk::build_context(app::BuildEnv::Prod, {{}, pages, global});
  // The whole string is compared, which fixes the order of directives, the separators and the end
  // without a semicolon. In script-src the two global hashes come before the one that belongs to
  // the page.
  EXPECT_EQ(platform::gtk::page_csp(context, "/index.html"),
            "default-src 'self'; "
            "script-src 'self' https://*.posthog.com 'sha256-g1' 'sha256-g2' 'sha256-p'; "
            "style-src 'self' 'unsafe-inline'; "
            "font-src 'self' data:; "
            "img-src 'self' asset: data: blob: https://*.amazonaws.com https://accounts.google.com "
            "https://lh3.googleusercontent.com; "
            "media-src 'self' asset: blob:; "
            "connect-src 'self' ipc: http://ipc.localhost https://lumenfold.com https://*.lumenfold.com "
            "https://*.execute-api.us-east-1.amazonaws.com https://*.amazonaws.com "
            "https://cognito-idp.us-east-1.amazonaws.com https://accounts.google.com https://oauth2.googleapis.com "
            "https://*.posthog.com; "
            "frame-src 'self' https://accounts.google.com https://*.s3.amazonaws.com "
            "https://*.s3.us-east-1.amazonaws.com; "
            "object-src 'none'; base-uri 'self'; form-action 'self'");
  // Another page carries the global hashes only.
  EXPECT_EQ(platform::gtk::page_csp(context, "/other.html").find("'sha256-p'"), std::string::npos);
}

TEST(PageCsp, LocalBuildsMayReachTheLoopbackService) {
  const auto context = platform::gtk::build_context(app::BuildEnv::Local, {});
  const auto csp = platform::gtk::page_csp(context, "/index.html");
  // The search text stops at the colon, which leaves the service's port open.
  EXPECT_NE(csp.find("connect-src 'self' ipc: http://ipc.localhost http://127.0.0.1:"), std::string::npos) << csp;
  // The identity stand-in listens on a port of its own.
  EXPECT_NE(csp.find(" http://127.0.0.1:* "), std::string::npos) << csp;
}

TEST(PageCsp, ShippedBuildsAdmitNoLoopbackHost) {
  for (const auto env : {app::BuildEnv::Qa, app::BuildEnv::Prod}) {
    const auto csp = platform::gtk::page_csp(platform::gtk::build_context(env, {}), "/index.html");
    // The whole policy is searched, so the address may not appear under any directive, with or
    // without a port.
    EXPECT_EQ(csp.find("127.0.0.1"), std::string::npos) << csp;
  }
}

// Builds a call whose resolver throws its answer away, since these tests look only at the decision
// and never run the command. Without args the call carries an empty JSON object.
lib::CommandCall call(std::string name, nlohmann::ordered_json args = nlohmann::ordered_json::object()) {
  return lib::make_call(std::move(name), std::move(args), lib::Resolver([](lib::Answer) {}));
}

TEST(Grant, HasOneEntryPerOperationForWindowMainOnly) {
  const auto grant = platform::gtk::main_window_grant();
  // The exact count makes adding or removing an operation a deliberate change that has to be
  // repeated here.
  EXPECT_EQ(grant.size(), 103u);
  std::set<std::string_view> names;
  for (const auto& entry : grant) {
    EXPECT_EQ(entry.window, "main");
    // Inserting a name already in the set reports false, so a duplicate entry fails and is
    // printed.
    EXPECT_TRUE(names.insert(entry.operation).second) << entry.operation;
  }
}

TEST(Admission, GatesShellOperationsNotTheApplicationsCommands) {
  struct Case {
    std::string name;
    std::string window;
    bool admitted;
  };
  // A name without the shell: prefix is admitted even when it is made up, as any_command_at_all
  // shows. With the prefix both operation and window count: inner_size passes in main but not in
  // other, and set_title is refused even in main.
  const std::vector<Case> cases = {
      {"take_unclean_exit_report", "main", true},
      {"any_command_at_all", "main", true},
      {"shell:window|inner_size", "main", true},
      {"shell:window|is_focused", "main", true},
      {"shell:window|inner_size", "other", false},
      {"shell:window|set_title", "main", false},
      {"shell:window|set_size", "main", false},
      {"shell:window|close", "main", false},
      {"shell:webview|print", "main", true},
      {"shell:dialog|open", "main", false},
      {"shell:dialog|save", "main", false},
      {"shell:dialog|message", "main", false},
      {"shell:dialog|ask", "main", false},
      {"shell:dialog|confirm", "main", false},
      {"shell:app|hide", "main", false},
      {"shell:deep-link|get_current", "main", true},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::gtk::admits(call(c.name), c.window), c.admitted) << c.name << " in " << c.window;
}

TEST(Admission, OpensOnlyUrlsInsideTheOpenersScope) {
  // The operation and window stay the same throughout, so the scheme of the address makes the
  // difference: mailto, tel, http and https pass, the others do not.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"mailto:someone@example.com", true}, {"tel:+15555550100", true},      {"http://example.com", true},
      {"https://example.com/a?b", true},    {"file:///etc/passwd", false},   {"javascript:alert(1)", false},
      {"ftp://example.com", false},
  };
  for (const auto& [url, ok] : cases)
    EXPECT_EQ(platform::gtk::admits(call("shell:opener|open_url", {{"url", url}}), "main"), ok) << url;
  // A url that is a number, or that is missing as in the next check, must lead to a plain refusal;
  // an exception from reading it as text would fail the test.
  EXPECT_FALSE(platform::gtk::admits(call("shell:opener|open_url", {{"url", 7}}), "main"));
  EXPECT_FALSE(platform::gtk::admits(call("shell:opener|open_url"), "main"));
}

}  // namespace
