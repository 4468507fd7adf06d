#pragma once
// The self-updater: asks the feed whether a newer release exists, and
// downloads, checks and installs one in place of the program's folder.
// Failures are texts with the operating system's wording where it has one
// ("Read-only file system (os error 30)"), which the interface classifies.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace http_client {
class Client;
}

namespace platform::updater {

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // feed URLs, tried in order
  std::string pubkey;                  // Base64 of a minisign public-key file
  std::string current_version;
  std::filesystem::path program_dir;  // replaced as a whole by an install
};

struct Candidate {
  std::string version;
  std::string current_version;
  std::optional<std::string> notes;
  std::optional<std::string> date;
  std::string url;
  std::string signature;
};

/// The feed's release when it is newer than the running version, else none.
base::Result<std::optional<Candidate>, std::string> check_for_update(const UpdaterSettings& settings,
                                                                     const http_client::Client& client);

struct ProgressSink {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t chunk_length)> progress;
  std::function<void()> finished;  // the download is complete
};

inline constexpr std::uint64_t k_max_archive_bytes = 2ull << 30;

/// Downloads the candidate's archive, checks its signature against the
/// settings' key, unpacks it beside the program's folder and swaps the two.
/// Nothing of the installed program changes unless every step before the swap
/// succeeded.
base::Result<void, std::string> download_and_install(const Candidate& candidate, const UpdaterSettings& settings,
                                                     const http_client::Client& client, const ProgressSink& sink);

}  // namespace platform::updater
