/*
 * Drives run_blocking from start to finish: a need (no folder, the data folder, or a manifest
 * under some policy) is met first, then the work runs off the executor, and its result or error
 * comes back as JSON. Each test flattens the outcome into one "resolved" or "rejected" string, so
 * value, error code and exact text are compared together. When a need cannot be met the work is
 * skipped, which the tests confirm with counters and flags captured by the work.
 */
#include "command_kit/run_blocking.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "cache/manifest/open_registry.hpp"
#include "errors/imaging_error.hpp"
#include "errors/manifest_error.hpp"
#include "runtime/executor.hpp"
#include "support/app_fixture.hpp"
#include "support/manifest_fixtures.hpp"

namespace {

using command_kit::Manifest;
using command_kit::run_blocking;
using errors::CommandError;
using errors::CommandErrorCode;
using lib::Json;
using test_support::TempDir;

// "resolved <json>" or "rejected <command error json>".
std::string describe(const lib::CommandResult& result) {
  // The value is dumped as it would be sent, so key order and spacing count in the comparisons.
  return result ? "resolved " + result.value().dump() : "rejected " + result.error().json_text();
}

// Runs the kit as a body would, from a task on the executor.
template <class Needs, class Work>
std::string run(const lib::AppHandle& app, Needs needs, Work work) {
  // Blocks the test thread until the task has finished, so anything the work captured by reference
  // is still alive and can be read afterwards.
  return describe(runtime::block_on(run_blocking(app, std::move(needs), work)));
}

// Counts registry entries for this exact path: 1 is expected while work holds the manifest, 0 once
// run has returned.
std::size_t open_connections(const std::filesystem::path& manifest) {
  return cache::manifest::open_registry::open_manifests().count(manifest);
}

TEST(RunBlocking, ManifestPolicies) {
  TempDir dir;
  const auto app = test_support::app_at(dir.path());
  const auto manifest = dir / "sessions/eng-1/manifest.sqlite";
  int calls = 0;
  // Returns a manifest error type on purpose; the kit has to accept it and convert it.
  auto work = [&](const Manifest&) -> base::Result<Json, errors::ManifestError> {
    ++calls;
    // The manifest is open while the work runs.
    return Json{{"open", open_connections(manifest) == 1}};
  };

  // Missing: nothing is opened or created, and the work does not run.
  EXPECT_EQ(run(app, command_kit::manifest_or("eng-1", Json::array()), work), "resolved []");
  // The space inside "[ ]" survives, so ready-made JSON text is passed on without being parsed and
  // written again.
  EXPECT_EQ(run(app, command_kit::manifest_or("eng-1", lib::CommandOutput::from_json_text("[ ]")), work),
            "resolved [ ]");
  EXPECT_EQ(run(app, command_kit::existing_manifest("eng-1"), work),
            R"(rejected {"code":"engagement_not_found","message":"no session manifest for engagement eng-1"})");
  EXPECT_EQ(run(app, command_kit::created_manifest("../x"), work),
            R"(rejected {"code":"engagement_not_found","message":"invalid engagement id: not a single path segment"})");
  // Four calls so far and none reached the work: two were answered by the fallback and two were
  // rejected.
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "sessions"));

  // The work sees exactly one open connection, and the count below is back to 0 after it.
  EXPECT_EQ(run(app, command_kit::created_manifest("eng-1"), work), R"(resolved {"open":true})");
  EXPECT_EQ(test_support::query_text(manifest, "PRAGMA user_version"), "14");
  EXPECT_EQ(open_connections(manifest), 0u);

  // Present: every policy opens it and runs the work.
  EXPECT_EQ(run(app, command_kit::manifest_or("eng-1", Json::array()), work), R"(resolved {"open":true})");
  EXPECT_EQ(run(app, command_kit::existing_manifest("eng-1"), work), R"(resolved {"open":true})");
  // One run from the creating call and two from the calls on the existing manifest; the four
  // earlier calls add nothing.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(open_connections(manifest), 0u);
}

TEST(RunBlocking, OnlyAMissingFileOrFolderCountsAsNoManifest) {
  TempDir dir;
  const auto app = test_support::app_at(dir.path());
  std::filesystem::create_directories(dir / "sessions");
  std::ofstream(dir / "sessions/as-file") << "x";
  std::filesystem::create_symlink("loop", dir / "sessions/loop");
  auto work = [](const Manifest&) { return 1; };
  // The path to the manifest runs through a regular file, which counts as missing, so the fallback
  // 7 is answered.
  EXPECT_EQ(run(app, command_kit::manifest_or("as-file", 7), work), "resolved 7");
  // A link to itself cannot be resolved. That is an error even though a fallback was given,
  // because nothing is known about whether a manifest exists.
  EXPECT_EQ(run(app, command_kit::manifest_or("loop", 7), work),
            R"(rejected {"code":"manifest_unavailable","message":"Manifest I/O error: Too many levels of symbolic links"})");
}

// A plain struct that becomes JSON only through the to_json below, standing for any result type of
// a command.
struct Counted {
  int n = 0;
};
// Has to stay in the same namespace as Counted: nlohmann::json finds it by argument-dependent
// lookup.
void to_json(Json& out, const Counted& c) { out = Json{{"n", c.n}}; }

TEST(RunBlocking, AnswersTheWorksValueAsJson) {
  // A default handle manages no folders, which is enough for work that asks for none.
  const lib::AppHandle app;
  const auto none = command_kit::no_folder();
  // "b" stays ahead of "a": keys keep the order in which they were inserted.
  EXPECT_EQ(run(app, none, [] { return Json{{"b", 1}, {"a", 2}}; }), R"(resolved {"b":1,"a":2})");
  EXPECT_EQ(run(app, none, [] { return Counted{3}; }), R"(resolved {"n":3})");
  // Text the work wrote goes out as it is; a string is a JSON string.
  EXPECT_EQ(run(app, none, [] { return lib::CommandOutput::from_json_text("[1, 2]"); }), "resolved [1, 2]");
  // Same characters as a JSON array, but a std::string is a value and gets quoted; only
  // from_json_text is passed through raw.
  EXPECT_EQ(run(app, none, [] { return std::string("[1]"); }), R"(resolved "[1]")");
  // Work without a value still has to answer something, and that is null, both for plain void and
  // for a void result.
  EXPECT_EQ(run(app, none, [] {}), "resolved null");
  EXPECT_EQ(run(app, none, []() -> base::Result<void, CommandError> { return {}; }), "resolved null");
  EXPECT_EQ(run(app, none, []() -> base::Result<Counted, CommandError> { return Counted{4}; }),
            R"(resolved {"n":4})");
}

TEST(RunBlocking, ConvertsAreaErrorsToCommandErrors) {
  const lib::AppHandle app;
  const auto none = command_kit::no_folder();
  // The work returns its own area's error type; the code and message of the command error are
  // derived from it.
  EXPECT_EQ(run(app, none,
                []() -> base::Result<Json, errors::ManifestError> {
                  return base::fail(errors::ManifestError::PhotoNotFound{"p1"});
                }),
            R"(rejected {"code":"photo_not_found","message":"Photo not found: p1"})");
  EXPECT_EQ(run(app, none,
                []() -> base::Result<void, errors::ImagingError> {
                  return base::fail(errors::ImagingError::ImageCodec{"truncated"});
                }),
            R"(rejected {"code":"image_decode_failed","message":"Image I/O error: truncated"})");
  // A command error needs no conversion and keeps its code and message.
  EXPECT_EQ(run(app, none,
                []() -> base::Result<Json, CommandError> {
                  return base::fail(CommandError(CommandErrorCode::InvalidTransition, "not now"));
                }),
            R"(rejected {"code":"invalid_transition","message":"not now"})");
}

TEST(RunBlocking, ResolvesTheDataFolderFromTheApp) {
  TempDir dir;
  // Atomic because the work sets it on another thread than the one that reads it.
  std::atomic<bool> ran{false};
  auto work = [&](const std::filesystem::path& data_dir) {
    ran = true;
    return data_dir.string();
  };
  EXPECT_EQ(run(test_support::app_at(dir.path()), command_kit::in_data_dir(), work),
            "resolved " + Json(dir.path().string()).dump());

  // An application that manages no folders has no data folder: no work runs,
  // and nothing needing one is attempted.
  ran = false;
  const lib::AppHandle without_folders;
  // Kept whole, because the manifest request below has to be rejected with the very same text: it
  // fails on the missing data folder before any manifest is looked for.
  const auto refused = run(without_folders, command_kit::in_data_dir(), work);
  EXPECT_TRUE(refused.starts_with(R"(rejected {"code":"file_system")")) << refused;
  EXPECT_EQ(run(without_folders, command_kit::existing_manifest("eng-1"), [&](const Manifest&) { ran = true; }),
            refused);
  EXPECT_FALSE(ran);
  // The same handle still serves work that needs no folder.
  EXPECT_EQ(run(without_folders, command_kit::no_folder(), [] { return 1; }), "resolved 1");
}

TEST(RunBlocking, RunsOffTheExecutorAndReportsAFailedTask) {
  TempDir dir;
  const auto app = test_support::app_at(dir.path());
  // The call itself is driven as a task, but the work is carried to a thread that does not belong
  // to the executor, so slow file access does not hold up other tasks.
  EXPECT_EQ(run(app, command_kit::no_folder(), [] { return runtime::on_executor_thread(); }), "resolved false");

  EXPECT_EQ(run(app, command_kit::created_manifest("eng-1"),
                [](const Manifest&) -> Json { throw std::runtime_error("disk on fire"); }),
            R"(rejected {"code":"internal","message":"blocking task failed: disk on fire"})");
  // The manifest was open when the work threw; unwinding has to close it.
  EXPECT_EQ(open_connections(dir / "sessions/eng-1/manifest.sqlite"), 0u);
  // Other work goes on after a failed task.
  EXPECT_EQ(run(app, command_kit::existing_manifest("eng-1"), [](const Manifest&) {}), "resolved null");
}

}  // namespace
