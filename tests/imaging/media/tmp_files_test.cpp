/*
 * Checks that temporary_owner reads the process id out of names that end in a dot, the id, a dash,
 * a counter and ".tmp", and gives nothing for other names.
 */
#include "imaging/media/tmp_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "base/atomic_file.hpp"

namespace {

using imaging::media::temporary_owner;

TEST(TemporaryOwner, ReadsThePidOfTheWritersOwnNamesOnly) {
  const auto own = base::temp_sibling("/x/ab/abc.jpg").filename().string();
  EXPECT_EQ(temporary_owner(own), std::optional<int>(static_cast<int>(::getpid()))) << own;
  EXPECT_EQ(temporary_owner("abc.jpg.4242-0.tmp"), std::optional<int>(4242));
  EXPECT_EQ(temporary_owner("cache.17-99.tmp"), std::optional<int>(17));
  // Near misses: no name before the id, no counter, a sign, a stray letter, zero, and an id too
  // large for an int.
  for (const char* name : {"abc.jpg", "abc.jpg.tmp", "notes.tmp", "4242-0.tmp", "abc.jpg.4242-.tmp", "abc.jpg.-1.tmp",
                           "abc.jpg.42x-1.tmp", "abc.jpg.0-1.tmp", "abc.jpg.99999999999-1.tmp", ".lf-ingest-0a1b.tmp"}) {
    EXPECT_EQ(temporary_owner(name), std::nullopt) << name;
  }
}

}  // namespace
