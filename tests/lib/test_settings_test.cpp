/*
 * Checks a string key-value store for test settings: which keys it accepts, that a later value
 * replaces an earlier one, and how reads report trouble. Values go in through set, which returns
 * false for a malformed key, and come out either as plain text or through the typed get, which
 * keeps a missing key apart from a value that does not parse.
 */
#include "lib/test_settings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct KeyCase {
  std::string key;
  bool valid;
};

TEST(TestSettings, KeysAreDotSeparatedLowerCaseWords) {
  // The two runs of k pin the length limit: 128 characters pass, 129 do not.
  const std::vector<KeyCase> cases = {
      {"a", true},
      {"service.base_url", true},
      {"uploads.loopback-2.port", true},
      {std::string(128, 'k'), true},
      {std::string(129, 'k'), false},
      {"", false},
      {"Service.url", false},
      {"1st", false},
      {"service..url", false},
      {".service", false},
      {"service.", false},
      {"service._url", false},
      {"service url", false},
      {"service=url", false},
      {"s\xc3\xa9rvice", false},
  };
  for (const auto& c : cases) EXPECT_EQ(lib::TestSettings::is_valid_key(c.key), c.valid) << c.key;
}

TEST(TestSettings, StoresAnyValidKeyAndALaterValueWins) {
  lib::TestSettings settings;
  EXPECT_TRUE(settings.set("service.base_url", "http://127.0.0.1:1"));
  EXPECT_TRUE(settings.set("service.base_url", "http://127.0.0.1:2"));
  EXPECT_TRUE(settings.set("never.read.by.anyone", ""));
  EXPECT_FALSE(settings.set("Bad Key", "x"));
  EXPECT_EQ(settings.text("service.base_url"), "http://127.0.0.1:2");
  EXPECT_EQ(settings.text("never.read.by.anyone"), "");
  EXPECT_EQ(settings.text("Bad Key"), std::nullopt);
  // A stored key does not make its prefix a key, so service alone reads as absent.
  EXPECT_EQ(settings.text("service"), std::nullopt);
}

TEST(TestSettings, TypedReadsTellAbsentFromMalformed) {
  lib::TestSettings settings;
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"flag.on", "true"}, {"flag.off", "false"}, {"flag.bad", "yes"},
           {"count.ok", "18446744073709551615"}, {"count.over", "18446744073709551616"},
           {"count.negative", "-1"}, {"count.spaced", "1 "}, {"count.empty", ""}})
    ASSERT_TRUE(settings.set(key, value));

  EXPECT_EQ(settings.get<bool>("flag.on").value(), true);
  EXPECT_EQ(settings.get<bool>("flag.off").value(), false);
  // The result has two layers: an error for malformed text, and inside a good result an optional
  // that is empty for a key never set.
  EXPECT_EQ(settings.get<bool>("flag.absent").value(), std::nullopt);
  EXPECT_EQ(settings.get<bool>("flag.bad").error(), "test setting `flag.bad`: `yes` is not true or false");

  // This is 2^64 - 1, the largest std::uint64_t; count.over is one more and must give an error,
  // not wrap to 0.
  EXPECT_EQ(settings.get<std::uint64_t>("count.ok").value(), 18446744073709551615u);
  EXPECT_EQ(settings.get<std::uint64_t>("count.absent").value(), std::nullopt);
  for (const auto* key : {"count.over", "count.negative", "count.spaced", "count.empty"}) {
    const auto read = settings.get<std::uint64_t>(key);
    ASSERT_FALSE(read) << key;
    // A search that starts at position 0 going backwards can match only at the beginning, so 0
    // means the message has this prefix.
    EXPECT_EQ(read.error().rfind("test setting `" + std::string(key) + "`: ", 0), 0u) << read.error();
  }

  EXPECT_EQ(settings.get<std::string>("count.empty").value(), "");
  EXPECT_EQ(settings.get<std::string>("nothing").value(), std::nullopt);
}

}  // namespace
