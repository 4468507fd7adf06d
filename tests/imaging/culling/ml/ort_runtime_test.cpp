/*
 * Covers the shared ground under the models: finding and loading the ONNX Runtime library,
 * shutting it down, pooling sessions across threads, and preparing input tensors. The runtime is
 * state of the whole process: once loaded it stays, and after a shutdown no session can be built.
 * So the tests tolerate a runtime loaded earlier, and the shutdown runs in a child process. The
 * pool tests use a probe type in place of a model to see which slot a thread gets. The input tests
 * need no session and compare buffers byte by byte or value by value.
 */
#include "imaging/culling/ml/ort_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>

#include "imaging/culling/ml/inference.hpp"
#include "logging/log_capture.hpp"
#include "runtime/data_parallel.hpp"
#include "support/scoped_env.hpp"
#include "support/test_models.hpp"

namespace imaging::culling::ml {
namespace {

namespace fs = std::filesystem;
using test_support::ScopedEnv;
using test_support::test_model;

// An empty optional for variable means it is not set, which differs from an empty string in the
// input though not in the result. warns stands for exactly one logged event.
struct CandidateCase {
  std::string name;
  std::optional<fs::path> executable;
  std::optional<std::string> variable;
  std::vector<fs::path> expected;
  bool warns;
};

TEST(OrtRuntime, CandidatesFollowTheVariableAndTheExecutable) {
  // An absolute variable replaces the default location instead of being tried before it. A
  // relative one is ignored with a warning, and the default applies. The expected paths keep
  // "bin/.." because path equality compares the written form without resolving it. A bare "app"
  // has no folder to start from, so it yields no candidates.
  const std::vector<CandidateCase> cases = {
      {"AbsoluteVariableAlone", fs::path("/opt/app/bin/app"), "/x/libonnxruntime.so.1", {"/x/libonnxruntime.so.1"}, false},
      {"RelativeVariableIgnored", fs::path("/opt/app/bin/app"), "lib/x.so", {"/opt/app/bin/../lib/libonnxruntime.so.1"}, true},
      {"EmptyVariableIsUnset", fs::path("/opt/app/bin/app"), "", {"/opt/app/bin/../lib/libonnxruntime.so.1"}, false},
      {"Unset", fs::path("/opt/app/bin/app"), std::nullopt, {"/opt/app/bin/../lib/libonnxruntime.so.1"}, false},
      {"NoExecutableFolder", fs::path("app"), std::nullopt, {}, false},
      {"NoExecutable", std::nullopt, std::nullopt, {}, false},
  };
  for (const auto& c : cases) {
    lf_test::LogCapture capture;
    EXPECT_EQ(ort_runtime::candidate_paths(c.executable, c.variable), c.expected) << c.name;
    capture.stop();
    const auto events = capture.events();
    EXPECT_EQ(events.size(), c.warns ? 1u : 0u) << c.name;
    // A wrong event count doesn't stop the test, so the emptiness check protects the access to
    // events[0].
    if (c.warns && !events.empty())
      EXPECT_NE(events[0].message.find("ignoring non-absolute ORT_DYLIB_PATH lib/x.so"), std::string::npos);
  }
}

TEST(OrtRuntime, LoadFailuresNameEveryCandidate) {
  using ort_runtime::load_first;
  // Each failure reads as path, colon, reason, joined by semicolons in the order tried. An empty
  // list gets a message of its own, so the error is never blank.
  EXPECT_EQ(load_first({}).error(), "no candidate locations");
  EXPECT_EQ(load_first({"/nonexistent/a.so"}).error(), "/nonexistent/a.so: not found");
  EXPECT_EQ(load_first({"/nonexistent/a.so", "/nonexistent/b.so"}).error(),
            "/nonexistent/a.so: not found; /nonexistent/b.so: not found");
  // A file that is there but is no library: the loader's own reason follows.
  const auto not_a_library = test_model("open_closed_eye.onnx");
  const auto failed = load_first({not_a_library});
  ASSERT_FALSE(failed);
  // rfind with position 0 tests for a prefix. The loader's wording varies by system, so only its
  // presence is checked: the text must be longer than the path plus the two characters of ": ".
  EXPECT_EQ(failed.error().rfind(not_a_library.string() + ": ", 0), 0u) << failed.error();
  EXPECT_GT(failed.error().size(), not_a_library.string().size() + 2);
}

// Once loaded the runtime stays: earlier tests in this process may have
// loaded it, so the failing half runs only in a fresh process.
TEST(OrtRuntime, AFailedLoadIsRetriedAndASuccessIsKept) {
  // No loaded path means that nothing in this process has loaded the runtime yet, the only state
  // in which a bad variable can still make the load fail.
  if (!ort_runtime::loaded_path()) {
    ScopedEnv missing("ORT_DYLIB_PATH", "/nonexistent/libonnxruntime.so.1");
    lf_test::LogCapture capture;
    const auto failed = ort_runtime::ensure_loaded();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind(), errors::ImagingErrorKind::OnnxRuntimeUnavailable);
    EXPECT_EQ(failed.error().message(),
              "ONNX Runtime library unavailable: /nonexistent/libonnxruntime.so.1: not found");
    capture.stop();
    ASSERT_EQ(capture.events().size(), 1u);
    EXPECT_NE(capture.events()[0].message.find("ONNX Runtime unavailable: /nonexistent/libonnxruntime.so.1: not found"),
              std::string::npos);
  }
  {
    ScopedEnv unset("ORT_DYLIB_PATH", std::nullopt);
    // The same process now succeeds, which shows that an earlier failure is not remembered.
    const auto loaded = ort_runtime::ensure_loaded();
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded.value().filename(), "libonnxruntime.so.1");
  }
  // The variable again names a missing file. The call can succeed only because the loaded runtime
  // is kept and the variable is no longer consulted.
  ScopedEnv missing("ORT_DYLIB_PATH", "/nonexistent/libonnxruntime.so.1");
  EXPECT_TRUE(ort_runtime::ensure_loaded()) << "a loaded runtime is never looked for again";
}

TEST(OrtRuntime, ItsOwnUsageReportsAreOffBeforeMainStarts) {
  // Set before `main`, so the first environment starts no reporting thread.
  const char* value = std::getenv("ORT_DISABLE_TELEMETRY");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "1");
}

// What the end of a program's main sees, in words: whether the shutdown with
// a live session released the runtime, whether it did once the session was
// gone, and what a session asked for afterwards gets.
std::string shutdown_story() {
  std::string story;
  {
    // The session lives in this inner block, so it is destroyed before the second shutdown call.
    // Moving it out would keep the runtime in use and change the story.
    auto session = build_session(test_model("expression_equal.onnx"));
    if (!session) return "no session: " + session.error().message();
    story += ort_runtime::shutdown() ? "released under a live session; " : "kept for a live session; ";
  }
  story += ort_runtime::shutdown() ? "released once it was gone; " : "still kept; ";
  // Asking for a session after the release must give an error and not load the runtime again. The
  // path is still reported, so loaded_path() alone doesn't tell whether sessions can be built.
  const auto later = build_session(test_model("expression_equal.onnx"));
  story += later ? "a later session was made" : later.error().message();
  story += ort_runtime::loaded_path() ? "; the path stays" : "; the path is gone";
  return story;
}

// The shutdown ends the runtime for the rest of the process: it runs in a
// process of its own.
TEST(OrtRuntimeDeathTest, ShutdownReleasesTheRuntimeOnlyOnceNoSessionIsLeft) {
  // In the threadsafe style, googletest starts the test binary anew for the child instead of only
  // forking. The child thus inherits no threads and no loaded runtime from earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The last argument is matched as a regular expression against the child's stderr, which is why
  // the story is printed there. The explicit exit ends the child with the code expected here.
  EXPECT_EXIT(
      {
        const auto story = shutdown_story();
        std::fprintf(stderr, "%s\n", story.c_str());
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "kept for a live session; released once it was gone; ONNX Runtime library unavailable: the runtime has been "
      "shut down for the rest of the process; the path stays");
}

// Records which slot ran an operation.
struct SlotProbe {
  // The atomic member makes the probe neither copyable nor movable, so a slot has to be built in
  // place from its session. users counts the threads currently inside the slot; id is a tag that
  // shows whether two calls met the same slot.
  explicit SlotProbe(Session s) : session(std::move(s)) {}
  Session session;
  std::atomic<int> users{0};
  std::size_t id = 0;
};

TEST(SessionPool, HasAtLeastOneSlotAndUsesSlotZeroOffThePool) {
  // A request for 0 slots still makes one, so with() has a slot to hand out.
  auto pool = ModelHandle<SlotProbe>::pool_sized(0, test_model("expression_equal.onnx"));
  ASSERT_TRUE(pool) << pool.error().message();
  EXPECT_EQ(pool->size(), 1u);

  auto three = ModelHandle<SlotProbe>::pool_sized(3, test_model("expression_equal.onnx"));
  ASSERT_TRUE(three);
  EXPECT_EQ(three->size(), 3u);
  // Every thread off the data-parallel pool has worker index 0: the slot
  // tagged from this thread is the one another plain thread gets.
  three->with([](SlotProbe& p) { p.id = 1; });
  // Zero is also the id of an untagged slot, so reading 1 proves that the other thread got the
  // tagged one. The join comes before the read and makes it free of a race.
  std::size_t seen = 0;
  std::thread other([&] { three->with([&](SlotProbe& p) { seen = p.id; }); });
  other.join();
  EXPECT_EQ(seen, 1u);
  EXPECT_EQ(runtime::current_worker_index(), 0u);
}

TEST(SessionPool, WorkersOfTheDataParallelPoolNeverShareASlot) {
  // The pool gets one slot per worker, which is what lets each worker index have a slot to itself.
  const std::size_t threads = runtime::data_parallel_threads();
  auto pool = ModelHandle<SlotProbe>::pool_sized(threads, test_model("expression_equal.onnx"));
  ASSERT_TRUE(pool);
  std::atomic<int> shared{0};
  std::set<std::size_t> indices;
  std::mutex mutex;
  // Eight rounds per thread give the workers ample chance to overlap.
  runtime::parallel_for(threads * 8, [&](std::size_t) {
    const std::size_t index = runtime::current_worker_index();
    {
      // The set is shared by the workers and needs the lock. The lock ends with its block, before
      // with(): held any longer, it would run the probes one at a time and hide a shared slot.
      std::lock_guard lock(mutex);
      indices.insert(index);
    }
    pool->with([&](SlotProbe& p) {
      // fetch_add returns the count before the addition, so a value other than 0 means that
      // another thread is inside the same slot. The pause below holds the slot long enough for
      // such a clash to show.
      if (p.users.fetch_add(1) != 0) shared.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      p.users.fetch_sub(1);
    });
  });
  EXPECT_EQ(shared.load(), 0);
  // Indices at or above the thread count would have no slot of their own.
  for (const auto index : indices) EXPECT_LT(index, threads);
}

TEST(SessionPool, ModelsThatDoNotLoadFailTheBuild) {
  // One file is there but is no model, the other doesn't exist; both end in the same error kind.
  // The pool of two is refused as a whole and not returned with fewer slots.
  for (const char* name : {"random_bytes.onnx", "no_such_model.onnx"}) {
    const auto pool = ModelHandle<SlotProbe>::pool_sized(2, test_model(name));
    ASSERT_FALSE(pool) << name;
    EXPECT_EQ(pool.error().kind(), errors::ImagingErrorKind::ModelLoad) << name;
    EXPECT_EQ(pool.error().message().rfind("Model load failed: ", 0), 0u) << pool.error().message();
  }
}

TEST(ModelInput, ResizeThatCannotBeMadeGivesZerosAndOneWarning) {
  struct Case {
    std::string name;
    media::Image image;
    std::uint32_t width, height;
    std::string warning;
  };
  // The short buffer holds 3 bytes where 2 × 2 × 3 needs 12. The zero target has a sound source
  // but an output of 0 bytes, and still warns once.
  const std::vector<Case> cases = {
      {"EmptyImage", media::Image{0, 0, 3, {}}, 4, 2, "preprocess resize failed (0x0 -> 4x2); using zero tensor"},
      {"ShortBuffer", media::Image{2, 2, 3, {1, 2, 3}}, 4, 2, "preprocess resize failed (2x2 -> 4x2); using zero tensor"},
      {"ZeroTarget", media::Image{2, 2, 3, std::vector<std::uint8_t>(12, 9)}, 0, 5,
       "preprocess resize failed (2x2 -> 0x5); using zero tensor"},
  };
  for (const auto& c : cases) {
    lf_test::LogCapture capture;
    const auto bytes = resize_rgb(c.image, c.width, c.height);
    // The result keeps the requested size even on failure, 24 zeros for 4 × 2, so later steps can
    // rely on its length.
    EXPECT_EQ(bytes, std::vector<std::uint8_t>(static_cast<std::size_t>(c.width) * c.height * 3, 0)) << c.name;
    capture.stop();
    ASSERT_EQ(capture.events().size(), 1u) << c.name;
    EXPECT_NE(capture.events()[0].message.find(c.warning), std::string::npos) << capture.events()[0].message;
  }
}

TEST(ModelInput, ResizesRgbaToRgbAndBuildsPlanarTensors) {
  const media::Image rgba{2, 1, 4, {10, 20, 30, 255, 40, 50, 60, 0}};
  // Alpha is dropped without being applied: the second pixel keeps its colour although its alpha
  // is 0. The size doesn't change, so the values pass through exactly.
  EXPECT_EQ(resize_rgb(rgba, 2, 1), (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60}));
  const std::vector<std::uint8_t> rgb = {10, 20, 30, 40, 50, 60};
  // Planar order puts both reds first, then the greens, then the blues. This preprocess leaves
  // values in 0 to 255, whereas the face-crop one divides by 255 and then normalises each channel
  // with its own mean and deviation.
  EXPECT_EQ(to_nchw_f32(rgb, 2, 1, preprocess), (std::vector<float>{10, 40, 20, 50, 30, 60}));
  const auto crop = to_nchw_f32(std::vector<std::uint8_t>{255, 0, 128}, 1, 1, preprocess_face_crop);
  EXPECT_EQ(crop[0], (1.0f - 0.485f) / 0.229f);
  EXPECT_EQ(crop[1], (0.0f - 0.456f) / 0.224f);
  EXPECT_EQ(crop[2], (128.0f / 255.0f - 0.406f) / 0.225f);
}

// A buffer kept from an earlier, larger or dirtier call gives exactly what a
// fresh one gives: nothing of the old contents survives, short input included.
TEST(ModelInput, ReusedBuffersMatchFreshOnes) {
  std::vector<std::uint8_t> rgb(50, 77);
  std::vector<float> tensor(40, 5.0f);
  const media::Image photo{3, 2, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}};
  // The result needs 3 × 4 × 3 = 36 bytes, so the buffer of 50 has to shrink as well as lose its
  // old 77s.
  resize_rgb_into(photo, 3, 4, rgb);
  EXPECT_EQ(rgb, resize_rgb(photo, 3, 4));
  // An empty image takes the failing path, which must clear the reused buffer too and leave 6
  // zeros.
  resize_rgb_into(media::Image{0, 0, 3, {}}, 2, 1, rgb);
  EXPECT_EQ(rgb, std::vector<std::uint8_t>(6, 0));
  const std::vector<std::uint8_t> short_rgb = {10, 20, 30, 40};
  // Four bytes hold one whole pixel and a stray 40. The incomplete pixel is left out entirely, so
  // its place in the red plane is 0 and not 40, and the old 5.0 values are gone.
  to_nchw_f32_into(short_rgb, 2, 2, preprocess, tensor);
  EXPECT_EQ(tensor, to_nchw_f32(short_rgb, 2, 2, preprocess));
  EXPECT_EQ(tensor, (std::vector<float>{10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0}));
}

}  // namespace
}  // namespace imaging::culling::ml
