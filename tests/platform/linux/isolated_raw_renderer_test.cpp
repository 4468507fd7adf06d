/*
 * Starts the real helper process on generated DNG files and checks that trouble in it becomes an
 * error text for one file and leaves the next render untouched. An environment variable, set for
 * one scope, makes a helper misbehave; two tables feed the parameterized tests, one with such
 * modes and one with ways to damage a file. Other tests hold on to a single renderer, so that its
 * helper is reused across files, idle periods and threads. Standard error and child processes are
 * checked along the way, because a helper could leak through either.
 */
#include "platform/linux/isolated_raw_renderer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "imaging/media/raw_preview.hpp"
#include "logging/log_capture.hpp"
#include "platform/linux/raw_dng_fixture.hpp"
#include "platform/linux/stderr_capture.hpp"
#include "support/camera_fixtures.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/work_budget.hpp"

namespace {

namespace fs = std::filesystem;
using platform::linux::IsolatedRawRenderer;
using platform::linux::RawRenderLimits;
using raw_fixtures::cut;
using raw_fixtures::dng;
using raw_fixtures::Dng;
using raw_fixtures::Layout;
using raw_fixtures::quarter;
using test_support::camera::Bytes;
using testing::HasSubstr;

// The helper inherits this variable through its environment, so it has to be set before the helper
// starts and must be gone before a normal one does.
constexpr const char* k_mode = "LF_RAW_RENDER_TEST_MODE";

// Each call makes a new renderer. Tests about a kept helper store the result and render through
// that one object.
IsolatedRawRenderer renderer(RawRenderLimits limits = {}) {
  return IsolatedRawRenderer(LF_RAW_RENDER_HELPER_PATH, limits);
}

// Relies on the macro GCC defines under -fsanitize=address. Tests that depend on an address-space
// limit ask here first and skip themselves.
bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

void write(const fs::path& path, const Bytes& bytes) { test_support::camera::write_file(path, bytes); }

// Every helper this process started has been reaped: none is left a zombie.
void expect_no_unreaped_child() {
  int status = 0;
  // waitpid gives -1 when there are no children and 0 when children exist but are still running,
  // so an idle kept helper passes. A positive value is the id of a child that had ended and was
  // waiting to be reaped.
  EXPECT_LE(::waitpid(-1, &status, WNOHANG), 0);
}

class RawRenderFiles : public testing::Test {
 protected:
  void SetUp() override {
    // The two files differ in size and orientation, so the pixels of one cannot pass for the
    // other's: good_ is 128x96 upright, while other_ is stored as 96x64 and comes out as 64x96.
    write(good_, dng(128, 96, quarter(128, 96), {.strips = 4}).bytes);
    write(other_, dng(96, 64, quarter(96, 64), {.orientation = 6}).bytes);
  }
  // Has to stay above the two paths, which are initialized from it in declaration order.
  test_support::TempDir dir_;
  const fs::path good_ = dir_ / "good.dng";
  const fs::path other_ = dir_ / "other.dng";
};

// --- The helper misbehaving -------------------------------------------------------

struct Misbehaviour {
  std::string name;  // the test id
  std::string mode;
  // Empty braces in the table mean the default limits.
  RawRenderLimits limits;
  // The complete error text, compared for equality.
  std::string reason;
};

// Starts from the defaults and changes what the callback touches, so that a table row names just
// the limit it is about.
RawRenderLimits with(std::function<void(RawRenderLimits&)> change) {
  RawRenderLimits limits;
  change(limits);
  return limits;
}

// Several reasons repeat numbers set elsewhere: 1000 ms of wall time reads as "1 s", and the range
// 1..100 in Oversize comes from the 100 the test passes to render. Change one and the text must
// follow. Balloon's 512ull << 20 is 512 MiB.
const std::vector<Misbehaviour> k_misbehaviours = {
    {"Crash", "crash", {}, "the RAW render helper crashed (SIGSEGV)"},
    {"Hang", "hang", with([](auto& l) { l.wall_time = std::chrono::milliseconds(1000); }),
     "the RAW render helper was stopped after 1 s"},
    {"Spin", "spin", with([](auto& l) { l.cpu_seconds = 1; }), "the RAW render helper ran out of CPU time (1 s)"},
    {"Balloon", "balloon", with([](auto& l) { l.address_space_bytes = 512ull << 20; }), "out of memory"},
    {"Garbage", "garbage", {}, "the helper's answer does not start with a valid header"},
    {"Oversize", "oversize", {}, "the helper claims a 201x1 image, outside 1..100 per side"},
    {"Short", "short", {}, "the helper's answer ended after 5 of 12 bytes"},
    {"Long", "long", {}, "the helper's answer runs past the 12 bytes it announced"},
    {"NonZeroExit", "exit", {}, "the RAW render helper exited with status 3"},
};

class Misbehaving : public RawRenderFiles, public testing::WithParamInterface<Misbehaviour> {};

// Renders twice: good_ with the mode set, which must fail with the exact reason, then other_ with
// the mode cleared, which must succeed.
TEST_P(Misbehaving, FailsThatFileAloneAndTheNextOneRenders) {
  const auto& c = GetParam();
  if (c.mode == "balloon" && sanitized_build()) GTEST_SKIP() << "sanitized helpers run without an address-space limit";
  // Starts before any helper does, so that the children inherit the redirected descriptor and
  // their output is caught as well.
  test_support::StderrCapture stderr_capture;
  {
    // Lives until the inner scope closes; otherwise the helper for the second file would misbehave
    // too.
    const test_support::ScopedEnv mode(k_mode, c.mode);
    const auto start = std::chrono::steady_clock::now();
    const auto failed = renderer(c.limits).render(good_, 100);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), c.reason);
    // Ended by its limit, not by the helper giving up: the slack is the
    // helper's start and reaping, as long as the machine's load makes them.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              c.limits.wall_time + test_support::work_budget(0, std::chrono::seconds(0), std::chrono::seconds(5)));
  }
  const auto next = renderer().render(other_, 100);
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next.value().width, 64u);  // turned upright: orientation 6
  EXPECT_EQ(next.value().height, 96u);
  EXPECT_EQ(stderr_capture.text(), "");
  expect_no_unreaped_child();
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// the rows carry a name apart from the mode and the reason.
INSTANTIATE_TEST_SUITE_P(Modes, Misbehaving, testing::ValuesIn(k_misbehaviours),
                         [](const auto& info) { return info.param.name; });

TEST_F(RawRenderFiles, HelperSeesOnlyItsStandardStreams) {
  // A descriptor this process leaves open across exec, as careless code
  // elsewhere in a program might.
  int leaky[2];
  // Plain pipe() leaves close-on-exec unset, so both ends would reach the helper unless they are
  // closed on the way.
  ASSERT_EQ(::pipe(leaky), 0);
  const test_support::ScopedEnv mode(k_mode, "descriptors");
  // Both ends stay open during the render and are closed before the first ASSERT, which would
  // leave the function early on failure.
  const auto answer = renderer().render(good_, 100);
  ::close(leaky[0]);
  ::close(leaky[1]);
  ASSERT_FALSE(answer);
  // In this mode the helper's findings come back as the error text. Just 0, 1 and 2 may be listed.
  EXPECT_EQ(answer.error(), "open descriptors: 0 1 2");
}

// Every fixture's raw data ends exactly at the end of its file, as many
// cameras write it: the checks for data past the end must let these through.
TEST(RawRenderLayouts, WholeFilesOfEveryLayoutRender) {
  test_support::TempDir dir;
  // With 128 rows these give one strip of 128, four of 32, and for three strips 43, 43 and 42
  // rows, since the rows per strip are rounded up.
  const std::vector<std::pair<std::string, Layout>> layouts = {
      {"one strip", {}}, {"four strips", {.strips = 4}}, {"uneven strips", {.strips = 3}}};
  for (const auto& [name, layout] : layouts) {
    write(dir / "shot.dng", dng(128, 128, quarter(128, 128), layout).bytes);
    // A cap of 1600 is far above the 128 pixels of the frame: the image must come back at its own
    // size, not enlarged.
    const auto image = renderer().render(dir / "shot.dng", 1600);
    ASSERT_TRUE(image) << name << ": " << image.error();
    EXPECT_EQ(image.value().width, 128u) << name;
  }
}

// --- Damaged raw data -------------------------------------------------------------

// What a placeholder strip holds, or a decoder that stopped at once leaves.
Bytes flat_dng(std::uint16_t value) {
  // The layout is intact and the strips are complete, so nothing but the sample values can give
  // the file away.
  return dng(128, 96, [value](auto, auto) { return value; }, {.strips = 4}).bytes;
}

struct Damage {
  std::string name;  // the test id
  // Receives the intact file together with the positions of its strips and tables, and returns the
  // damaged bytes.
  std::function<Bytes(const Dng&)> make;
  // A part of the error text is enough here.
  std::string reason;
};

// The intact file has four strips of 24 rows, each 24 * 128 * 2 = 6144 bytes. CutByOneByte thus
// shortens the last strip by one byte, and CutInsideTheThirdStrip leaves 100 bytes of the third
// and nothing of the fourth.
const std::vector<Damage> k_damage = {
    {"CutByOneByte", [](const Dng& f) { return cut(f.bytes, f.bytes.size() - 1); },
     "a raw data strip runs past the end of the file"},
    {"CutInsideTheThirdStrip", [](const Dng& f) { return cut(f.bytes, f.strip_offsets[2] + 100); },
     "a raw data strip runs past the end of the file"},
    {"CutAtTheFirstStrip", [](const Dng& f) { return cut(f.bytes, f.strip_offsets[0]); },
     "raw data starts past the end of the file"},
    {"StripPointsPastTheEnd",
     [](const Dng& f) {
       Bytes b = f.bytes;
       const std::uint32_t past = static_cast<std::uint32_t>(b.size()) + 4096;
       // offsets_at + 4 is the second of the 4-byte strip offsets. It is written low byte first,
       // as the file's "II" byte order demands.
       for (int i = 0; i < 4; ++i) b[f.offsets_at + 4 + i] = static_cast<std::uint8_t>(past >> (8 * i));
       return b;
     },
     "a raw data strip runs past the end of the file"},
    // The strip counts are cut along with the file, so the header agrees
    // with it: only the decoder's reads show that rows are missing.
    {"CountsCutWithTheFile",
     [](const Dng& f) {
       // Leaves 10 bytes of the fourth strip.
       Bytes b = cut(f.bytes, f.strip_offsets[3] + 10);
       // counts_at + 12 is the fourth strip's byte count; the bytes 10, 0, 0, 0 spell 10 in
       // little-endian order.
       for (int i = 0; i < 4; ++i) b[f.counts_at + 12 + i] = i == 0 ? 10 : 0;
       return b;
     },
     "raw data runs past the end of the file"},
    {"AllZero", [](const Dng&) { return flat_dng(0); },
     "raw data holds no image: every sample has the same value"},
    {"Flat", [](const Dng&) { return flat_dng(2000); },
     "raw data holds no image: every sample has the same value"},
};

class Damaged : public RawRenderFiles, public testing::WithParamInterface<Damage> {};

TEST_P(Damaged, FailsTheSameWayEveryTime) {
  const fs::path path = dir_ / "damaged.dng";
  write(path, GetParam().make(dng(128, 96, quarter(128, 96), {.strips = 4})));
  test_support::StderrCapture stderr_capture;
  // Two separate renderers, so the second failure cannot be an effect of a helper that the first
  // one left behind.
  const auto first = renderer().render(path, 1600);
  const auto second = renderer().render(path, 1600);
  ASSERT_FALSE(first);
  ASSERT_FALSE(second);
  EXPECT_THAT(first.error(), HasSubstr(GetParam().reason));
  EXPECT_EQ(first.error(), second.error());
  EXPECT_EQ(stderr_capture.text(), "");
}

INSTANTIATE_TEST_SUITE_P(Files, Damaged, testing::ValuesIn(k_damage),
                         [](const auto& info) { return info.param.name; });

// The synthetic camera files carry placeholder raw data: the renderer must
// refuse it, and the preview comes from a smaller embedded JPEG instead.
TEST(RawRenderPlaceholders, FallBackToTheEmbeddedThumbnail) {
  using test_support::camera::TiffShape;
  test_support::TempDir dir;
  const auto isolated = renderer();
  test_support::StderrCapture stderr_capture;
  for (const auto& [name, shape] : std::vector<std::pair<std::string, TiffShape>>{
           {"a.cr2", TiffShape::Cr2}, {"a.nef", TiffShape::Nef}, {"a.arw", TiffShape::Arw},
           {"a.pef", TiffShape::Pef}, {"a.dng", TiffShape::Dng}}) {
    const auto path = dir / name;
    test_support::camera::RawSpec spec;
    spec.preview_width = 800;  // below the cap: the renderer is asked first
    spec.preview_height = 600;
    spec.real_preview = true;
    write(path, test_support::camera::tiff_raw(shape, spec));
    // Asking the renderer directly proves the refusal. Without this check, the 800x600 result
    // below would not show where the preview came from.
    EXPECT_FALSE(isolated.render(path, 1600)) << name;
    const auto preview = imaging::media::raw_decode::extract_raw_preview(path, &isolated);
    ASSERT_TRUE(preview) << name << ": " << preview.error().message();
    EXPECT_EQ(preview.value().size(), (imaging::media::Size{800, 600})) << name;
  }
  EXPECT_EQ(stderr_capture.text(), "");
}

// --- Results that do not depend on what ran before ----------------------------------

TEST_F(RawRenderFiles, SameFileGivesTheSameBytesWhateverRanBefore) {
  // One renderer throughout, so that a kept helper serves the files after
  // the damaged one; a crash elsewhere between them changes nothing either.
  const auto isolated = renderer();
  // The reference that later renders must match byte for byte. They use the same cap of 100, since
  // another size would give other bytes.
  const auto first = isolated.render(good_, 100);
  ASSERT_TRUE(first) << first.error();
  {
    const test_support::ScopedEnv mode(k_mode, "crash");
    // A second renderer starts a helper of its own in crash mode; the one kept by isolated is not
    // involved.
    EXPECT_FALSE(renderer().render(good_, 100));
  }
  const fs::path damaged = dir_ / "damaged.dng";
  // The raw data starts at byte 434 and the first strip is 6144 bytes long, so a cut at 2000 keeps
  // the header whole and ends inside that strip.
  write(damaged, cut(dng(128, 96, quarter(128, 96), {.strips = 4}).bytes, 2000));
  EXPECT_FALSE(isolated.render(damaged, 100));
  // A file of another size, orientation and cap in between would expose settings carried over from
  // one file to the next.
  EXPECT_TRUE(isolated.render(other_, 1600));
  for (int run = 0; run < 2; ++run) {
    const auto again = isolated.render(good_, 100);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again.value().rgb, first.value().rgb);
  }
}

// A kept helper serves a limited number of files, and one whose idle time
// ran out has gone: either way the next file gets a fresh helper unnoticed.
TEST_F(RawRenderFiles, KeptHelpersComeAndGoUnnoticed) {
  RawRenderLimits limits;
  limits.idle_time = std::chrono::seconds(1);
  const auto isolated = renderer(limits);
  const auto reference = isolated.render(good_, 100);
  ASSERT_TRUE(reference) << reference.error();
  // The count has to stay above the number of files one helper serves, or the loop would never
  // cross a change of helper.
  for (int i = 0; i < 60; ++i) {
    const auto image = isolated.render(good_, 100);
    ASSERT_TRUE(image) << i << ": " << image.error();
    EXPECT_EQ(image.value().rgb, reference.value().rgb) << i;
  }
  // Must be longer than the idle time of 1 s set above, so that the kept helper has left.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const auto after_idle = isolated.render(good_, 100);
  ASSERT_TRUE(after_idle) << after_idle.error();
  EXPECT_EQ(after_idle.value().rgb, reference.value().rgb);
  // Covers helpers that left by themselves, after enough files or when idle, as well as the one
  // still waiting.
  expect_no_unreaped_child();
}

TEST_F(RawRenderFiles, RendersFromSeveralThreadsAtOnce) {
  const auto isolated = renderer();
  const auto reference = isolated.render(good_, 100);
  ASSERT_TRUE(reference) << reference.error();
  constexpr int k_threads = 6;
  // Sized before the threads start: each thread writes its own element, so no lock is needed and
  // nothing is reallocated under them.
  std::vector<std::vector<std::uint8_t>> results(k_threads);
  std::vector<std::thread> threads;
  for (int i = 0; i < k_threads; ++i)
    threads.emplace_back([&, i] {
      const auto image = isolated.render(i % 2 == 0 ? good_ : other_, 100);
      // A failed render leaves the element empty, and the comparison after the joins then fails
      // for that index.
      if (image) results[i] = image.value().rgb;
    });
  for (auto& t : threads) t.join();
  const auto other = isolated.render(other_, 100);
  ASSERT_TRUE(other) << other.error();
  for (int i = 0; i < k_threads; ++i)
    EXPECT_EQ(results[i], i % 2 == 0 ? reference.value().rgb : other.value().rgb) << i;
  expect_no_unreaped_child();
}

// --- What the helper says ---------------------------------------------------------

TEST_F(RawRenderFiles, HelperMessagesBecomeRedactedBoundedLogRecords) {
  const char* home = std::getenv("HOME");
  // A home of "/" is a single character and would match the start of every absolute path, so there
  // is nothing sensible to look for.
  if (home == nullptr || std::string(home).size() < 2) GTEST_SKIP() << "no home folder to redact";
  lf_test::LogCapture log;
  test_support::StderrCapture stderr_capture;
  // The lambda confines the noisy mode to this render and still lets the result be const.
  const auto image = [&] {
    const test_support::ScopedEnv mode(k_mode, "noisy");
    return renderer().render(good_, 100);
  }();
  log.stop();
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(stderr_capture.text(), "");
  std::size_t kept = 0;
  bool dropped_noted = false;
  for (const auto& event : log.events()) {
    EXPECT_THAT(event.message, testing::Not(HasSubstr(std::string(home) + "/Pictures")));
    if (event.message.find("RAW render helper: LibRaw: cannot read <HOME>/Pictures/IMG_0001.CR3") != std::string::npos)
      kept += 1;
    if (event.message.find("more bytes of messages dropped") != std::string::npos) dropped_noted = true;
  }
  EXPECT_GT(kept, 10u);
  // 4096 / 40 is 102 in integer division, so between 11 and 101 records pass: enough to show that
  // messages arrive, few enough to show that they are capped.
  EXPECT_LT(kept, 4096u / 40);  // the helper wrote 64 KiB of these lines
  EXPECT_TRUE(dropped_noted);
}

// --- Sizes and set-up ------------------------------------------------------------------

TEST(RawRenderLimits, RenderAFiftyMegapixelSensorAtHalfSize) {
  if (sanitized_build()) GTEST_SKIP() << "sanitized helpers run without an address-space limit";
  test_support::TempDir dir;
  constexpr std::uint32_t w = 8192, h = 6144;
  // The samples alone take 8192 * 6144 * 2 bytes, which is 96 MiB, in 16 strips of 384 rows.
  write(dir / "big.dng", dng(w, h, quarter(w, h), {.strips = 16}).bytes);
  RawRenderLimits limits;
  limits.wall_time = std::chrono::minutes(2);  // a debug build on a busy machine
  const auto image = renderer(limits).render(dir / "big.dng", 1600);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image.value().width, 1600u);
  // The long side is capped at 1600, so the short one becomes 6144 * 1600 / 8192 = 1200.
  EXPECT_EQ(image.value().height, 1200u);
}

TEST(RawRenderSetUp, SaysWhyItCannotStart) {
  test_support::TempDir dir;
  // A sound file, so that the case with the missing helper can fail for that reason alone.
  write(dir / "good.dng", dng(64, 48, quarter(64, 48)).bytes);
  ASSERT_EQ(::mkfifo((dir / "fifo.dng").c_str(), 0600), 0);
  struct Case {
    fs::path helper, file;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {dir / "no-such-helper", dir / "good.dng",
       "the RAW render helper is missing at " + (dir / "no-such-helper").string()},
      {LF_RAW_RENDER_HELPER_PATH, dir / "missing.dng", "cannot open the file: No such file or directory"},
      // Opening a FIFO for reading would wait for a writer forever.
      {LF_RAW_RENDER_HELPER_PATH, dir / "fifo.dng", "not a regular file"},
      {LF_RAW_RENDER_HELPER_PATH, dir.path(), "not a regular file"},
  };
  for (const auto& c : cases) {
    const auto result = IsolatedRawRenderer(c.helper).render(c.file, 1600);
    ASSERT_FALSE(result) << c.file;
    EXPECT_EQ(result.error(), c.reason) << c.file;
  }
}

TEST(RawRenderSetUp, LooksForTheHelperBesideTheRunningProgram) {
  // Compares paths and nothing more; no helper has to exist there. The other tests pass its
  // location explicitly.
  EXPECT_EQ(IsolatedRawRenderer::default_helper_path(),
            fs::read_symlink("/proc/self/exe").parent_path() / IsolatedRawRenderer::k_helper_name);
}

}  // namespace
