#pragma once
// What the inbox watcher's thread and its image jobs work with: the
// application, the folders and the watcher's timings.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "imaging/ingest/variants.hpp"
#include "lib/app_handle.hpp"

namespace imaging::edit_bridge {

/// The folders into which ingest renders its content-addressed derivatives;
/// edited images are rendered there too.
struct VariantCacheDirs {
  std::filesystem::path thumbnails;  // {app data}/thumbnails
  std::filesystem::path previews;    // {app data}/previews
};

/// How the watcher paces itself. The defaults are the shipped ones; test
/// runs shorten them.
struct InboxTimings {
  std::chrono::milliseconds receive_timeout{500};
  /// An idle rescan after this many receive time-outs.
  std::uint32_t idle_rescan_every = 10;
  std::chrono::milliseconds stability_poll{150};
  std::uint32_t stability_max_polls = 200;
};

/// The timings of `app`: the defaults, each replaced by its test-only
/// setting when one is given ("edit_bridge.receive_timeout_ms",
/// "edit_bridge.idle_rescan_every", "edit_bridge.stability_poll_ms",
/// "edit_bridge.stability_max_polls"; whole numbers, at least 1). The error
/// names a setting that does not read as one.
base::Result<InboxTimings, std::string> inbox_timings_for(const lib::AppHandle& app);

/// The watcher thread's read-only context.
struct InboxWatchCtx {
  lib::AppHandle app;
  std::filesystem::path inbox_root;  // canonical
  std::filesystem::path app_data;
  VariantCacheDirs variants;
  InboxTimings timings;
  /// How edited images are turned into pixels for their derivatives.
  ingest::variants::SourceDecoding decoding;
};

}  // namespace imaging::edit_bridge
