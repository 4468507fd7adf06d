/*
 * Checks that one instance per directory becomes the primary and that later launches hand it their
 * arguments and working directory. acquire() yields either a Primary, which holds the role while
 * it lives, or HandedOver. The last test covers the folder chosen for an application identifier
 * and its permissions.
 */
#include "platform/gtk/single_instance.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace {

using platform::gtk::single_instance::Launch;

TEST(SingleInstance, ALaterLaunchHandsItsArgumentsToTheFirst) {
  test_support::TempDir tmp;
  // Declared before the primary, so these outlive it: locals are destroyed in reverse order, and
  // the callback uses them by reference.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Launch> launches;
  auto first = platform::gtk::single_instance::acquire(tmp.path(), {{"/app"}, "/"}, [&](Launch launch) {
    std::lock_guard lock(mutex);
    launches.push_back(std::move(launch));
    arrived.notify_all();
  });
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<platform::gtk::single_instance::Primary>>(first.value()));

  const Launch second{{"/app", "lumenfold://auth/verify?token=t", "b\xff"}, "/home/someone"};
  // This launch must not become the primary, so its own callback fails the test if it runs.
  auto handed = platform::gtk::single_instance::acquire(tmp.path(), second, [](Launch) { FAIL(); });
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_TRUE(std::holds_alternative<platform::gtk::single_instance::HandedOver>(handed.value()));

  std::unique_lock lock(mutex);
  // The predicate also covers a launch that arrived before the wait began, and the limit keeps a
  // lost one from hanging the test.
  ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(10), [&] { return !launches.empty(); }));
  // The byte 0xFF isn't valid UTF-8 and arrives as the replacement character U+FFFD, bytes EF BF
  // BD; the argument itself isn't dropped.
  EXPECT_EQ(launches[0].args, (std::vector<std::string>{"/app", "lumenfold://auth/verify?token=t", "b\xef\xbf\xbd"}));
  EXPECT_EQ(launches[0].cwd, "/home/someone");
}

TEST(SingleInstance, TheLockIsFreeAgainOnceTheFirstInstanceEnds) {
  test_support::TempDir tmp;
  {
    auto first = platform::gtk::single_instance::acquire(tmp.path(), {{"/app"}, "/"}, [](Launch) {});
    ASSERT_TRUE(first);
  }
  // The guard removed its socket; the lock went with its descriptor.
  auto again = platform::gtk::single_instance::acquire(tmp.path(), {{"/app"}, "/"}, [](Launch) {});
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<platform::gtk::single_instance::Primary>>(again.value()));
}

TEST(InstanceDir, IsAPrivateFolderInTheRuntimeDirectory) {
  test_support::TempDir tmp;
  test_support::ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.path().c_str());
  const auto dir = platform::gtk::single_instance::instance_dir("com.example.app");
  ASSERT_TRUE(dir) << dir.error();
  EXPECT_EQ(dir.value(), tmp / "com.example.app");
  struct stat info {};
  ASSERT_EQ(::stat(dir.value().c_str(), &info), 0);
  // The mask keeps the permission bits and leaves out the file type.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // An existing folder that others can enter is refused, not quietly repaired.
  ASSERT_EQ(::chmod(dir.value().c_str(), 0777), 0);
  const auto refused = platform::gtk::single_instance::instance_dir("com.example.app");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("not a private folder of this user"), std::string::npos);
}

}  // namespace
