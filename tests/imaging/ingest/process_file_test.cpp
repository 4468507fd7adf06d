/*
 * Imports single files through the copy and reference steps, with no manifest and no worker
 * threads, and checks the outcome and the staging folder. An outcome can carry a row, a failure,
 * or both when a RAW is replaced by its camera JPEG. The job's RAW renderer is a stub that fails,
 * which makes the fallback paths repeatable. A failed file must take its new copy with it but
 * leave alone whatever was staged before.
 */
#include <gtest/gtest.h>

#include <set>

#include "hashing/file_hash.hpp"
#include "imaging/ingest/copy.hpp"
#include "imaging/ingest/reference.hpp"
#include "support/camera_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace camera = test_support::camera;
using imaging::ingest::FileJob;

// Lists one level only and needs an existing folder, since the iterator throws on a missing one;
// SetUp creates the folders it is used on.
std::set<std::string> file_names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A job whose RAW files cannot be rendered: the renderer answers `raw_error`.
class ProcessFile : public ::testing::Test {
 protected:
  // The folders and both decoding hooks must be in place before a test runs the job. Orientation 1
  // is the EXIF value for upright, so no rotation comes into play.
  void SetUp() override {
    for (const auto& dir : {card(), job_.staging_folder, job_.thumbnails, job_.previews}) fs::create_directories(dir);
    job_.decoding.raw_preview = [](const fs::path&) -> base::Result<imaging::media::Image, errors::ImagingError> {
      return base::fail(errors::ImagingError(errors::ImagingError::RawExtensionMissing{}));
    };
    job_.decoding.orientation = [](const fs::path&) -> std::uint8_t { return 1; };
  }
  fs::path card() const { return dir_.path() / "card"; }

  test_support::TempDir dir_;
  // The paths come from dir_, which therefore has to be declared first.
  FileJob job_{"eng-1", dir_.path() / "staging", dir_.path() / "thumbs", dir_.path() / "previews", std::nullopt, {}};
};

TEST_F(ProcessFile, ARawThatCannotBeRenderedWithoutSiblingFailsWithItsCode) {
  camera::write_file(card() / "DSC_0001.NEF", camera::tiff_raw(camera::TiffShape::Nef));
  for (const auto mode : {"copy", "reference"}) {
    SCOPED_TRACE(mode);
    const auto outcome = std::string(mode) == "copy"
                             ? imaging::ingest::copy::process_one_file(card() / "DSC_0001.NEF", job_)
                             : imaging::ingest::reference::process_one_reference_file(card() / "DSC_0001.NEF", job_);
    EXPECT_FALSE(outcome.row);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->filename, "DSC_0001.NEF");
    EXPECT_TRUE(outcome.failure->reason.starts_with("variant render failed: ")) << outcome.failure->reason;
    // The renderer's specific error survives the "variant render failed" wrapping as a code, so a
    // caller need not parse the text.
    EXPECT_EQ(outcome.failure->code, errors::CommandErrorCode::RawExtensionRequired);
    EXPECT_TRUE(file_names_in(job_.staging_folder).empty());  // the new copy is gone
  }
}

TEST_F(ProcessFile, ARawThatCannotBeRenderedIsReplacedByItsCameraJpegAndSaysSo) {
  camera::write_file(card() / "DSC_0001.NEF", camera::tiff_raw(camera::TiffShape::Nef));
  camera::write_file(card() / "DSC_0001.JPG", camera::jpeg(64, 48, camera::exif_tiff(camera::typical_exif(1))));
  // This outcome has a row and a failure at once: the JPEG is imported, and the failure names the
  // RAW that was not.
  const auto outcome = imaging::ingest::copy::process_one_file(card() / "DSC_0001.NEF", job_);
  ASSERT_TRUE(outcome.row);
  // The id is the hash of the JPEG, not of the RAW the call was given, so the row describes the
  // file really staged.
  EXPECT_EQ(outcome.row->id, hashing::sha256_file(card() / "DSC_0001.JPG").value());
  EXPECT_EQ(fs::path(outcome.row->staging_path), job_.staging_folder / "DSC_0001.JPG");
  EXPECT_EQ(outcome.row->camera_serial, std::optional<std::string>("qx7730042"));
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(outcome.failure->filename, "DSC_0001.NEF");
  EXPECT_NE(outcome.failure->reason.find("imported DSC_0001.JPG instead"), std::string::npos);
  EXPECT_EQ(file_names_in(job_.staging_folder), std::set<std::string>{"DSC_0001.JPG"});
}

TEST_F(ProcessFile, AnUndecodableJpegLeavesNoCopyButKeepsOneThatWasThere) {
  // Starts with the JPEG start marker FF D8, but no valid marker follows, so decoding fails after
  // the file has been taken for a JPEG.
  camera::write_file(card() / "broken.JPG", {0xFF, 0xD8, 0x00, 0x01});
  auto outcome = imaging::ingest::copy::process_one_file(card() / "broken.JPG", job_);
  ASSERT_TRUE(outcome.failure);
  // Unlike the missing RAW extension, a broken picture has only a reason text and no code.
  EXPECT_FALSE(outcome.failure->code);
  EXPECT_TRUE(file_names_in(job_.staging_folder).empty());

  // The same bytes staged by an earlier import stay.
  camera::write_file(job_.staging_folder / "broken.JPG", {0xFF, 0xD8, 0x00, 0x01});
  outcome = imaging::ingest::copy::process_one_file(card() / "broken.JPG", job_);
  ASSERT_TRUE(outcome.failure);
  EXPECT_EQ(file_names_in(job_.staging_folder), std::set<std::string>{"broken.JPG"});
}

}  // namespace
