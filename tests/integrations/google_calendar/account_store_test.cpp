// The keychain account store over a keychain in memory, and once over the
// Secret Service of a private D-Bus session.
#include "integrations/google_calendar/account_store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "integrations/google_calendar/state.hpp"
#include "lib/app_handle.hpp"
#include "logging/log_capture.hpp"
#include "platform/linux/system_keychain.hpp"
#include "platform/memory_keychain.hpp"

namespace {

using integrations::google_calendar::AccountStore;
using integrations::google_calendar::StoredCredential;
using errors::GoogleCalendarErrorKind;

StoredCredential credential(std::string id, std::optional<std::string> token = "rt-" + std::string("1")) {
  return {id, id + "@example.com", std::move(token), {"openid", "https://www.googleapis.com/auth/calendar"}};
}

class KeychainAccountStore : public testing::Test {
 protected:
  // Declared before the store because members are initialised in declaration order and the store's
  // initialiser reads this pointer. Tests keep their own handle so that they can plant raw text
  // under an item name and check what the store wrote.
  std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
  AccountStore store{keychain};
};

TEST_F(KeychainAccountStore, StoresCompactJsonInTheDocumentedItems) {
  ASSERT_TRUE(store.write_entry(credential("111")));
  ASSERT_TRUE(store.write_entry(credential("222", std::nullopt)));
  ASSERT_TRUE(store.write_index({"111", "222"}));
  // The stored text is compared byte for byte, so key order, spacing and the explicit null for a
  // lacking token are all part of the format. The index is a bare array of ids, and an entry's
  // item name is "google-calendar:" followed by its id.
  EXPECT_EQ(keychain->get("google-calendar-accounts").value(), R"(["111","222"])");
  EXPECT_EQ(keychain->get("google-calendar:222").value(),
            R"({"account_id":"222","account_email":"222@example.com","refresh_token":null,)"
            R"("granted_scopes":["openid","https://www.googleapis.com/auth/calendar"]})");
  const auto listed = store.list();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed.value().size(), 2u);
  EXPECT_EQ(listed.value()[0], credential("111"));
  EXPECT_EQ(listed.value()[1], credential("222", std::nullopt));
}

// A keychain without an index counts as having no accounts: list succeeds with an empty result and
// load succeeds with no value. An index that exists but can't be parsed is an error instead.
TEST_F(KeychainAccountStore, NothingStoredListsNothing) {
  EXPECT_TRUE(store.list().value().empty());
  EXPECT_EQ(store.load("111").value(), std::nullopt);
}

TEST_F(KeychainAccountStore, ABrokenEntryListsAsAPlaceholderAndTheOthersStay) {
  ASSERT_TRUE(store.write_entry(credential("a")));
  ASSERT_TRUE(keychain->set("google-calendar:b", "{not json"));
  // The three ids cover a readable entry, an entry that isn't JSON and an id with no item at all.
  // Two are listed: "a" in full and "b" as a placeholder.
  ASSERT_TRUE(store.write_index({"a", "b", "missing"}));
  // The capture starts after the setup and stops straight after list, so the single expected event
  // is the warning about "b". The load of "b" further down would otherwise fall inside the window.
  lf_test::LogCapture log;
  const auto listed = store.list();
  log.stop();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed.value().size(), 2u) << "an index line without an entry is skipped";
  EXPECT_EQ(listed.value()[0], credential("a"));
  // The placeholder keeps the id from the index and leaves the email, token and scopes empty,
  // since none of them could be read.
  EXPECT_EQ(listed.value()[1], (StoredCredential{"b", "", std::nullopt, {}}));
  ASSERT_EQ(log.events().size(), 1u);
  EXPECT_TRUE(log.events()[0].message.ends_with(
      "[integrations::google_calendar][WARN] A Google Calendar account entry could not be read; listing it as needing reconnect"));
  // Loading one account gives no placeholder: the broken entry is an error here, while the id
  // without an item is a success with no value.
  EXPECT_EQ(store.load("b").error().kind, GoogleCalendarErrorKind::CredentialUnreadable);
  EXPECT_EQ(store.load("missing").value(), std::nullopt);
}

TEST_F(KeychainAccountStore, EntriesAreReadStrictly) {
  // The flag says whether the text must parse. Unknown keys are accepted, but a repeated key, a
  // missing email, a scope that isn't a string or a numeric token refuses the entry.
  const std::vector<std::pair<std::string, bool>> cases = {
      {R"({"account_id":"a","account_email":"e","granted_scopes":[]})", true},  // no token: needs reconnecting
      {R"({"account_id":"a","account_email":"e","granted_scopes":[],"refresh_token":null,"extra":{"x":1}})", true},
      {R"({"account_id":"a","account_id":"b","account_email":"e","granted_scopes":[]})", false},
      {R"({"account_id":"a","granted_scopes":[]})", false},
      {R"({"account_id":"a","account_email":"e","granted_scopes":[1]})", false},
      {R"({"account_id":"a","account_email":"e","granted_scopes":[],"refresh_token":5})", false},
      {R"(["a"])", false},
  };
  for (const auto& [text, readable] : cases) {
    const auto parsed = integrations::google_calendar::parse_credential(text);
    EXPECT_EQ(parsed.has_value(), readable) << text;
    // None of the readable texts carries a token string, so a missing key and an explicit null
    // must both come out as no token. A case with a real token would need its own expected value.
    if (parsed) EXPECT_EQ(parsed->refresh_token, std::nullopt) << text;
  }
}

TEST_F(KeychainAccountStore, AnUnreadableIndexFailsEveryIndexedOperation) {
  ASSERT_TRUE(keychain->set("google-calendar-accounts", "not json"));
  EXPECT_EQ(store.list().error().kind, GoogleCalendarErrorKind::CredentialUnreadable);
  // No item for "a" exists, which alone would give an empty value, so this error comes from the
  // index.
  EXPECT_EQ(store.load("a").error().kind, GoogleCalendarErrorKind::CredentialUnreadable);
  // This is valid JSON with one usable id, yet the number beside it makes the whole index
  // unreadable instead of being skipped.
  ASSERT_TRUE(keychain->set("google-calendar-accounts", R"(["a",1])"));
  EXPECT_EQ(store.list().error().kind, GoogleCalendarErrorKind::CredentialUnreadable);
}

// The caller passes the token that was refused, and the entry is cleared only if it still holds
// that one. A late failure of "old-token" therefore can't wipe the "new-token" stored in the
// meantime.
TEST_F(KeychainAccountStore, MarkingNeedsReauthorizeOnlyClearsTheTokenThatFailed) {
  ASSERT_TRUE(store.write_entry(credential("a", "new-token")));
  ASSERT_TRUE(store.mark_needs_reauthorize("a", "old-token"));
  EXPECT_EQ(store.read_entry("a").value()->refresh_token, "new-token");
  ASSERT_TRUE(store.mark_needs_reauthorize("a", "new-token"));
  EXPECT_EQ(store.read_entry("a").value()->refresh_token, std::nullopt);
  // An account without an entry has nothing to clear, and that counts as success.
  EXPECT_TRUE(store.mark_needs_reauthorize("nobody", "x"));
}

TEST(ValidateAccountId, AcceptsPrintableAsciiUpTo255Bytes) {
  using integrations::google_calendar::validate_account_id;
  EXPECT_TRUE(validate_account_id(std::string(255, '9')));
  // These two characters are the ends of the accepted range, 0x21 and 0x7E. The space refused
  // below is 0x20, just outside it.
  EXPECT_TRUE(validate_account_id("!~"));
  for (const std::string bad : {std::string(), std::string(256, '9'), std::string("a b"), std::string("caf\xc3\xa9")}) {
    const auto refused = validate_account_id(bad);
    ASSERT_FALSE(refused) << bad;
    EXPECT_EQ(refused.error().message(), "invalid Google account id");
  }
}

TEST(ListedAccountIds, ComeFromTheManagedStoreInIndexOrder) {
  const lib::AppHandle app;
  // Nothing is managed by the app yet, so asking for the ids is an internal error and not an empty
  // list.
  EXPECT_EQ(integrations::google_calendar::listed_account_ids(app).error().code, errors::CommandErrorCode::Internal);
  auto keychain = std::make_shared<platform::MemoryKeychain>();
  auto state = integrations::google_calendar::GoogleCalendarState::for_app(app.config(), keychain);
  const auto& store = state->account_store;
  ASSERT_TRUE(store.write_entry(credential("z")));
  ASSERT_TRUE(keychain->set("google-calendar:y", "broken"));
  // "y" has a broken entry and is still listed through its placeholder, while "x" has no entry and
  // drops out. The result keeps the index order, "z" before "y", rather than sorting.
  ASSERT_TRUE(store.write_index({"z", "y", "x"}));
  (void)app.manage(state);
  EXPECT_EQ(integrations::google_calendar::listed_account_ids(app).value(), (std::vector<std::string>{"z", "y"}));
}

// Runs only inside a D-Bus session with an unlocked Secret Service (the
// CTest entry "system_keychain" starts both); skipped elsewhere.
TEST(SystemKeychain, StoresAndFindsItemsInTheSecretService) {
  if (std::getenv("LF_SECRET_SERVICE_TEST") == nullptr) GTEST_SKIP() << "needs the private Secret Service session";
  auto keychain = std::make_shared<platform::linux::SystemKeychain>("com.lumenfold.photographer.test");
  AccountStore store(keychain);
  // The streamed part runs only when the assertion fails. It then writes the entry a second time
  // to obtain an error text.
  ASSERT_TRUE(store.write_entry(credential("sys-1"))) << store.write_entry(credential("sys-1")).error().message();
  ASSERT_TRUE(store.write_index({"sys-1"}));
  const auto listed = store.list();
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed.value().size(), 1u);
  EXPECT_EQ(listed.value()[0], credential("sys-1"));
  ASSERT_TRUE(keychain->remove("google-calendar:sys-1"));
  EXPECT_TRUE(keychain->remove("google-calendar:sys-1")) << "removing a missing item succeeds";
  EXPECT_EQ(keychain->get("google-calendar:sys-1").value(), std::nullopt);
  // Another service's items are not ours.
  platform::linux::SystemKeychain other("com.lumenfold.photographer.other");
  EXPECT_EQ(other.get("google-calendar-accounts").value(), std::nullopt);
  // Only the entry was removed, so the index is still stored under the first service name. That
  // shows the empty answer for the other service comes from the separation by name.
  EXPECT_TRUE(keychain->get("google-calendar-accounts").value().has_value());
}

TEST(SystemKeychain, WithoutASecretServiceFailsWithTheFacilitysError) {
  if (std::getenv("LF_SECRET_SERVICE_TEST") == nullptr) GTEST_SKIP() << "needs the private D-Bus session";
  // Two variables are needed: the first marks the private session, the second says that no Secret
  // Service runs in it.
  if (std::getenv("LF_SECRET_SERVICE_ABSENT") == nullptr) GTEST_SKIP() << "a Secret Service is running";
  platform::linux::SystemKeychain keychain("com.lumenfold.photographer.test");
  const auto got = keychain.get("google-calendar-accounts");
  // An unreachable service must be an error. Reported as an empty value, it would look like an
  // item that was never stored.
  ASSERT_FALSE(got);
  EXPECT_FALSE(got.error().empty());
}

}  // namespace
