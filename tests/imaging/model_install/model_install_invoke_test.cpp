// The model installer's commands and the start-up lines through the
// headless harness, as the interface reaches them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/model_install/catalogue.hpp"
#include "support/temp_dir.hpp"
#include "support/test_models.hpp"
#include "support/shell_run.hpp"

namespace {

namespace fs = std::filesystem;

using test_support::shell_quoted;

std::string run(const std::string& line) { return test_support::run_shell(line).out; }

// Builds `<harness> --data-dir '<dir>' <command> '<args>' 2>/dev/null`. The folder and the JSON
// are quoted so that each reaches the harness as one word; the command is not, so it must be a
// plain word. Log output is dropped by default, which lets the tests compare the whole output
// exactly.
std::string invoke(const fs::path& data_dir, const std::string& command, const std::string& args,
                   const std::string& redirect = "2>/dev/null") {
  return run(std::string(LF_INVOKE_PATH) + " --data-dir " + shell_quoted(data_dir.string()) + " " + command + " " +
             shell_quoted(args) + " " + redirect);
}

TEST(ModelInstallThroughTheHarness, InstalledByHandThenReadyWithItsSidecar) {
  test_support::TempDir dir;
  EXPECT_EQ(invoke(dir.path(), "is_model_installed", R"({"modelId":"eye_state"})"), "false\n");
  // copy_file creates no folders, so this also needs `models` to exist by now.
  fs::copy_file(test_support::test_model("open_closed_eye.onnx"), dir.path() / "models" / "open_closed_eye.onnx");
  EXPECT_EQ(invoke(dir.path(), "is_model_installed", R"({"modelId":"eye_state"})"), "true\n");
  const auto out = invoke(dir.path(), "start_model_install",
                          R"({"modelId":"eye_state","downloadUrl":"https://bucket.s3.amazonaws.com/models/eye.onnx"})");
  // The model is already in place, so the one event is `ready`, with no download phase before it;
  // `null` is the command's own reply.
  EXPECT_EQ(out,
            R"({"event":"model-download-progress","payload":{"modelId":"eye_state","localFilename":"open_closed_eye.onnx","phase":{"kind":"ready"}}})"
            "\nnull\n");
  // The output is not trimmed, as "false\n" above shows, so equality also means that the sidecar
  // ends right after its 64 hex digits.
  EXPECT_EQ(run("cat " + shell_quoted((dir.path() / "models" / "open_closed_eye.onnx.sha256").string())),
            "4daa100034482525a26c9afb9297c16580a531189e66e3d2b2ac7d32becfd593");
}

TEST(ModelInstallThroughTheHarness, ReportsTheVolumeOfTheDataFolder) {
  test_support::TempDir dir;
  const auto report = nlohmann::json::parse(invoke(dir.path(), "check_model_install_disk_space", "{}"));
  std::uint64_t pinned = 0;
  for (const auto& pin : imaging::model_install::model_catalogue()) pinned += pin.pinned_size;
  // The requirement is 2^30 bytes on top of the sum of the catalogue's pinned sizes.
  EXPECT_EQ(report["requiredBytes"], 1'073'741'824ull + pinned);
  EXPECT_EQ(report["ok"], report["availableBytes"].get<std::uint64_t>() >= report["requiredBytes"].get<std::uint64_t>());
  EXPECT_TRUE(report["mount"].get<std::string>().starts_with("/"));
}

TEST(ModelInstallThroughTheHarness, StartUpLogsAMissingRuntimeAndGoesOn) {
  test_support::TempDir dir;
  // Here standard error is merged in, so log lines and reply share one string and are searched for
  // parts rather than compared whole.
  const auto log = run("ORT_DYLIB_PATH=/nonexistent/libonnxruntime.so.1 " + std::string(LF_INVOKE_PATH) +
                       " --data-dir " + shell_quoted(dir.path().string()) + " cancel_upload '{\"engagementId\":\"e\"}' 2>&1");
  EXPECT_NE(log.find("ONNX Runtime unavailable at startup: ONNX Runtime library unavailable: "
                     "/nonexistent/libonnxruntime.so.1: not found"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("hardware tier: Bottom (cpu: "), std::string::npos) << log;
  EXPECT_NE(log.find("eps: [], vlm_supported: false)"), std::string::npos) << log;
  EXPECT_NE(log.find("null"), std::string::npos) << "the command still ran";
}

}  // namespace
