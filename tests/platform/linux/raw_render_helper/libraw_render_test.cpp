#include "platform/linux/raw_render_helper/libraw_render.hpp"

#include <gtest/gtest.h>

#include "platform/linux/isolated_raw_renderer.hpp"
#include "platform/linux/raw_dng_fixture.hpp"
#include "platform/linux/stderr_capture.hpp"
#include "support/temp_dir.hpp"

namespace {

using raw_fixtures::cut;
using raw_fixtures::dng;
using raw_fixtures::quarter;
using test_support::camera::Bytes;

// The helper adds nothing of its own to the pixels: in this process and in
// the helper the same file gives the same bytes.
TEST(LibRawRender, GivesTheHelpersBytesInProcess) {
  test_support::TempDir dir;
  const auto file = dng(128, 96, quarter(128, 96), {.strips = 4, .orientation = 8});
  test_support::camera::write_file(dir / "shot.dng", file.bytes);
  const auto here = platform::linux::raw_render::render_bytes(file.bytes, 100);
  const auto there = platform::linux::IsolatedRawRenderer(LF_RAW_RENDER_HELPER_PATH).render(dir / "shot.dng", 100);
  ASSERT_TRUE(here) << here.error();
  ASSERT_TRUE(there) << there.error();
  EXPECT_EQ(here.value().width, 75u);
  EXPECT_EQ(here.value().height, 100u);
  EXPECT_EQ(here.value().rgb, there.value().rgb);
}

// LibRaw's own handler prints the file's name on standard error and lets
// decoding go on; ours does neither.
TEST(LibRawRender, DataErrorsFailQuietly) {
  auto file = dng(128, 96, quarter(128, 96), {.strips = 4});
  Bytes bytes = cut(file.bytes, file.strip_offsets[3] + 10);
  for (int i = 0; i < 4; ++i) bytes[file.counts_at + 12 + i] = i == 0 ? 10 : 0;
  test_support::StderrCapture stderr_capture;
  const auto result = platform::linux::raw_render::render_bytes(bytes, 1600);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "raw data runs past the end of the file");
  EXPECT_EQ(stderr_capture.text(), "");
}

}  // namespace
