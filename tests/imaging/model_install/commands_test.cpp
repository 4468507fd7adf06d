/*
 * Calls the model install commands by name with JSON arguments and compares the whole answer as
 * text, "resolved" or "rejected" with its code and message, so the wording is fixed too. App
 * handles are mostly set up on a temporary data folder, and the tests look into its models
 * subfolder to see what a call left behind. The one real download comes from a loopback server.
 * Calls with an object storage address fail earlier or find the model in place, so the network is
 * not needed.
 */
#include "imaging/model_install/commands.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <fstream>

#include "app/core_config.hpp"
#include "hashing/file_hash.hpp"
#include "imaging/model_install/catalogue.hpp"
#include "imaging/model_install/partial_download_sweep.hpp"
#include "lib/dispatch_probe.hpp"
#include "support/app_fixture.hpp"
#include "support/loopback_server.hpp"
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
  // The default test app refuses loopback as well; accepting it takes the local build's
  // configuration, used in the next test.
  EXPECT_EQ(describe(call_command(app, "start_model_install",
                                  R"({"modelId":"eye_state","downloadUrl":"http://127.0.0.1:9/m.onnx"})")),
            R"(rejected {"code":"path_not_allowed","message":"URL is not an allowed S3 endpoint"})");
  // Checked last so that it covers the three calls above.
  EXPECT_FALSE(fs::exists(dir.path() / "models")) << "nothing is created for a refused call";
}

// installs tells whether the build accepts the loopback address and so ends up with a model on
// disk.
struct LoopbackCase {
  app::BuildEnv env;
  bool installs;
};

// The program of each build gets its core configuration from its
// environment: only a local build's installer takes the loopback stand-in.
TEST(ModelInstallCommands, OnlyALocalBuildInstallsFromALoopbackAddress) {
  const auto eye_model = test_support::test_model("open_closed_eye.onnx");
  std::ifstream in(eye_model, std::ios::binary);
  // The body has to be the real model, since the installer compares it with the pinned digest. The
  // extra parentheses keep this line from being read as a function declaration.
  const std::string body((std::istreambuf_iterator<char>(in)), {});
  // Atomic because the handler runs on a server thread while the test reads the count.
  std::atomic<int> requests{0};
  test_support::LoopbackServer server;
  server.routes().Get("/models/open_closed_eye.onnx", [&](const httplib::Request&, httplib::Response& res) {
    ++requests;
    res.set_content(body, "application/octet-stream");
  });
  server.start();
  const std::string refused = R"(rejected {"code":"path_not_allowed","message":"URL is not an allowed S3 endpoint"})";
  for (const auto& c : std::vector<LoopbackCase>{
           {app::BuildEnv::Local, true}, {app::BuildEnv::Qa, false}, {app::BuildEnv::Prod, false}}) {
    const std::string env(app::env_name(c.env));
    // A new folder for each build; otherwise the model installed by the local build would still be
    // there for the others, and the check for a missing models folder would fail.
    test_support::TempDir dir;
    const auto app = test_support::app_at(dir.path(), app::core_config_for(c.env));
    // The counter runs on across builds, so the checks below use the difference. The local build
    // raises it from 0 to 1, and the other two must leave it at 1.
    const int before = requests.load();
    for (const std::string host : {"127.0.0.1", "localhost"}) {
      const std::string url = "http://" + host + ":" + std::to_string(server.port()) + "/models/open_closed_eye.onnx";
      const auto answer =
          describe(call_command(app, "start_model_install", R"({"modelId":"eye_state","downloadUrl":")" + url + "\"}"));
      EXPECT_EQ(answer, c.installs ? "resolved null" : refused) << env << " " << host;
    }
    // Any build still refuses an address that is neither object storage nor loopback.
    EXPECT_EQ(describe(call_command(app, "start_model_install",
                                    R"({"modelId":"eye_state","downloadUrl":"http://127.0.0.2/m.onnx"})")),
              refused)
        << env;
    const auto model = dir.path() / "models" / "open_closed_eye.onnx";
    if (c.installs) {
      EXPECT_EQ(requests.load() - before, 1) << env << ": the second install finds the model installed";
      std::ifstream sidecar(model.string() + ".sha256");
      const std::string digest((std::istreambuf_iterator<char>(sidecar)), {});
      // The sidecar holds the hex digest and nothing else; even a final line break would make this
      // comparison fail.
      EXPECT_EQ(digest, hashing::sha256_file(eye_model).value()) << env;
    } else {
      EXPECT_EQ(requests.load(), before) << env << ": a refused address is never fetched";
      EXPECT_FALSE(fs::exists(dir.path() / "models")) << env;
    }
  }
}

TEST(ModelInstallCommands, AnUnresolvedDataFolderIsAPathFailure) {
  // The address used below is an allowed one, so the call gets past the URL check and the missing
  // folder is what stops it. The helper gives the message and the command adds the file_system
  // code.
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
  // The file is accepted on its content, without a sidecar. Checking stays read-only; the sidecar
  // is written by start_model_install, which finds the copy valid and needs no download.
  EXPECT_EQ(describe(call_command(app, "is_model_installed", R"({"modelId":"eye_state"})")), "resolved true");
  EXPECT_FALSE(fs::exists(dir.path() / "models" / "open_closed_eye.onnx.sha256")) << "the check writes nothing";
  EXPECT_EQ(describe(call_command(app, "start_model_install",
                                  R"({"modelId":"eye_state","downloadUrl":"https://bucket.s3.amazonaws.com/eye.onnx"})")),
            "resolved null");
  EXPECT_TRUE(fs::exists(dir.path() / "models" / "open_closed_eye.onnx.sha256"));
  // Only the pinned file passes.
  std::ofstream(dir.path() / "models" / "expression.onnx") << "anything";
  EXPECT_EQ(describe(call_command(app, "is_model_installed", R"({"modelId":"expression"})")), "resolved false");
}

TEST(ModelInstallCommands, DiskSpaceIsJudgedOnTheDataFoldersVolume) {
  test_support::TempDir dir;
  const auto required = required_install_bytes();
  // Tests both sides of the limit: exactly the required size is enough, one byte less is not.
  for (const std::uint64_t available : {required, required - 1}) {
    // Two mounts contain the data folder: "/" with 1 byte free and the temporary folder. The
    // deeper one must be chosen; picking "/" would report the wrong mount and 1 available byte.
    // The "data" folder does not exist, so the report must also work before it is created.
    const platform::FixedMountedVolumes volumes({{{"/", "ext4"}, 1}, {{dir.path(), "tmpfs"}, available}});
    const auto report = disk_space_report(volumes, dir.path() / "data");
    ASSERT_TRUE(report);
    // Compared as text, which makes the order of the keys part of what is checked.
    EXPECT_EQ(report->dump(), R"({"mount":")" + dir.path().string() + R"(","requiredBytes":)" +
                                  std::to_string(required) + R"(,"availableBytes":)" + std::to_string(available) +
                                  R"(,"ok":)" + (available >= required ? "true" : "false") + "}");
  }
  const auto app = test_support::app_at(dir.path());
  (void)app.manage<platform::MountedVolumes>(
      std::make_shared<platform::FixedMountedVolumes>(std::vector<platform::FixedMountedVolumes::Entry>{}));
  // With no volumes reported, the command must answer with an error and not with "ok":false,
  // because nothing was measured.
  EXPECT_EQ(describe(call_command(app, "check_model_install_disk_space", "{}")),
            "rejected {\"code\":\"file_system\",\"message\":\"Failed to resolve path: the system information "
            "reader reported no mounted disks (path: " + dir.path().string() + ")\"}");
}

}  // namespace
}  // namespace imaging::model_install
