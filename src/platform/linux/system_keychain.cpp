/*
 * Stores, looks up and deletes secrets through libsecret's blocking calls, which hold up the
 * calling thread until they finish. An item is identified by the pair of service and account under
 * one shared schema, so the three operations must pass the same attributes to reach the same item.
 * Failures arrive as a GError, whose text becomes the returned error.
 */
#include "platform/linux/system_keychain.hpp"

#include <libsecret/secret.h>

namespace platform::linux {
namespace {

// The generic schema of the Secret Service; SECRET_SCHEMA_DONT_MATCH_NAME
// keeps lookups to the two attributes, so items written by other tools under
// the same attributes are found too.
const SecretSchema* generic_schema() {
  // Static, so the returned pointer stays valid for the life of the process. The entry with a null
  // name ends the attribute list.
  static const SecretSchema schema = {
      "org.freedesktop.Secret.Generic",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

// Takes ownership of the error, so the text is copied before it is freed and the caller must not
// use the pointer again.
std::string take_message(GError* error) {
  std::string text = error->message != nullptr ? error->message : "Secret Service error";
  g_error_free(error);
  return text;
}

}  // namespace

SystemKeychain::SystemKeychain(std::string service) : service_(std::move(service)) {}

base::Result<std::optional<std::string>, std::string> SystemKeychain::get(std::string_view key) const {
  // A string_view need not end in a null byte, which the C interface requires, hence the copy.
  const std::string account(key);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(generic_schema(), nullptr, &error, "service", service_.c_str(),
                                              "account", account.c_str(), nullptr);
  // The error is tested before the result, because a null secret alone means that no item matches,
  // which is a success with an empty optional.
  if (error != nullptr) return base::fail(take_message(error));
  if (secret == nullptr) return std::optional<std::string>();
  std::optional<std::string> value(secret);
  // The string returned by libsecret belongs to the caller and is released with its own function,
  // after the copy above.
  secret_password_free(secret);
  return value;
}

base::Result<void, std::string> SystemKeychain::set(std::string_view key, std::string_view value) {
  const std::string account(key);
  const std::string secret(value);
  const std::string label = service_ + ": " + account;
  GError* error = nullptr;
  // Storing under attributes that already exist in the collection replaces that item. The label is
  // only for display and plays no part in lookups.
  secret_password_store_sync(generic_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                             &error, "service", service_.c_str(), "account", account.c_str(), nullptr);
  if (error != nullptr) return base::fail(take_message(error));
  return {};
}

base::Result<void, std::string> SystemKeychain::remove(std::string_view key) {
  const std::string account(key);
  GError* error = nullptr;
  // False without an error is "nothing to remove".
  (void)secret_password_clear_sync(generic_schema(), nullptr, &error, "service", service_.c_str(), "account",
                                   account.c_str(), nullptr);
  if (error != nullptr) return base::fail(take_message(error));
  return {};
}

}  // namespace platform::linux
