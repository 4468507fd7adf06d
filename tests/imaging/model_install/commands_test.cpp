#include "imaging/model_install/commands.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "imaging/model_install/catalogue.hpp"
#include "imaging/model_install/partial_download_sweep.hpp"
#include "lib/dispatch_probe.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_models.hpp"

namespace imaging::model_install {
namespace {

namespace fs = std::filesystem;
using test_support::call_command;
using test_support::describe;

TEST(ModelInstallCommands, RefuseUnknownIdsAndUrlsOutsideObjectStorage) {
  test_support::TempDir dir;
  const auto app = test_support::app_at(dir.path());
  EXPECT_EQ(describe(call_command(app, "is_model_installed", R"({"modelId":"CenterFace"})")),
            R"(rejected {"code":"model_unavailable","message":"model id is not in the bundled model list"})");
  EXPECT_EQ(describe(call_command(app, "start_model_install",
                                  R"({"modelId":"eye_state","downloadUrl":"https://example.com/m.onnx"})")),
            R"(rejected {"code":"path_not_allowed","message":"URL is not an allowed S3 endpoint"})");
  EXPECT_EQ(describe(call_command(app, "start_model_install",
                                  R"({"modelId":"eye_state","downloadUrl":"http://127.0.0.1:9/m.onnx"})")),
            R"(rejected {"code":"path_not_allowed","message":"URL is not an allowed S3 endpoint"})");
  EXPECT_FALSE(fs::exists(dir.path() / "models")) << "nothing is created for a refused call";
}

TEST(ModelInstallCommands, AnUnresolvedDataFolderIsAPathFailure) {
  const lib::AppHandle app;  // no folders at all
  const auto models = ensure_models_dir(app);
  ASSERT_FALSE(models);
  EXPECT_EQ(models.error().message(), "Failed to resolve path: app data dir");
  EXPECT_EQ(describe(call_command(app, "start_model_install",
                                  R"({"modelId":"eye_state","downloadUrl":"https://bucket.s3.amazonaws.com/eye.onnx"})")),
            R"(rejected {"code":"file_system","message":"Failed to resolve path: app data dir"})");
}

TEST(ModelInstallCommands, AModelCopiedByHandIsInstalledAndThenRecorded) {
  test_support::TempDir dir;
  const auto app = test_support::app_at(dir.path());
  EXPECT_EQ(describe(call_command(app, "is_model_installed", R"({"modelId":"eye_state"})")), "resolved false");
  fs::create_directories(dir.path() / "models");
  fs::copy_file(test_support::test_model("open_closed_eye.onnx"), dir.path() / "models" / "open_closed_eye.onnx");
  EXPECT_EQ(describe(call_command(app, "is_model_installed", R"({"modelId":"eye_state"})")), "resolved true");
  EXPECT_FALSE(fs::exists(dir.path() / "models" / "open_closed_eye.onnx.sha256")) << "the check writes nothing";
  EXPECT_EQ(describe(call_command(app, "start_model_install",
                                  R"({"modelId":"eye_state","downloadUrl":"https://bucket.s3.amazonaws.com/eye.onnx"})")),
            "resolved null");
  EXPECT_TRUE(fs::exists(dir.path() / "models" / "open_closed_eye.onnx.sha256"));
  // A model whose file this build does not know yet can never pass.
  std::ofstream(dir.path() / "models" / "expression.onnx") << "anything";
  EXPECT_EQ(describe(call_command(app, "is_model_installed", R"({"modelId":"expression"})")), "resolved false");
}

TEST(ModelInstallCommands, DiskSpaceIsJudgedOnTheDataFoldersVolume) {
  test_support::TempDir dir;
  const auto required = required_install_bytes();
  for (const std::uint64_t available : {required, required - 1}) {
    const platform::FixedMountedVolumes volumes({{{"/", "ext4"}, 1}, {{dir.path(), "tmpfs"}, available}});
    const auto report = disk_space_report(volumes, dir.path() / "data");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->dump(), R"({"mount":")" + dir.path().string() + R"(","requiredBytes":)" +
                                  std::to_string(required) + R"(,"availableBytes":)" + std::to_string(available) +
                                  R"(,"ok":)" + (available >= required ? "true" : "false") + "}");
  }
  const auto app = test_support::app_at(dir.path());
  (void)app.manage<platform::MountedVolumes>(
      std::make_shared<platform::FixedMountedVolumes>(std::vector<platform::FixedMountedVolumes::Entry>{}));
  EXPECT_EQ(describe(call_command(app, "check_model_install_disk_space", "{}")),
            "rejected {\"code\":\"file_system\",\"message\":\"Failed to resolve path: the system information "
            "reader reported no mounted disks (path: " + dir.path().string() + ")\"}");
}

}  // namespace
}  // namespace imaging::model_install
