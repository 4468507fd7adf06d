#pragma once
// The records of a rejected-photo cleanup: what to do with the
// photographer's own originals, each photo's outcome, the run's summary and
// its errors.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "errors/manifest_error.hpp"
#include "lib/command_table.hpp"

namespace imaging::finalize::cleanup {

/// What happens to a reference-mode photo's original file (a copy-mode
/// original is the application's own copy and always goes).
enum class OriginalsPolicy : std::uint8_t { KeepOriginals, AlsoTrashOriginals };

struct PhotoOutcome {
  enum class Kind : std::uint8_t {
    Deleted,            // row deleted, original moved (or already gone)
    KeptOriginal,       // row deleted, original left in place
    SourceUnreachable,  // the original's folder cannot be read
    ProtectedFixture,   // under a fixtures folder while the guard is on
    PublishedGallery,   // published: row and files kept
    TrashFailed,        // the Trash refused the original; the row was kept
  };
  Kind kind = Kind::Deleted;
  std::uint64_t bytes_recovered = 0;  // Deleted, KeptOriginal
  std::string path;                   // the others: the row's original path
  std::string reason;                 // TrashFailed: the Trash's own text

  bool operator==(const PhotoOutcome&) const = default;
};

struct CleanupSummary {
  std::uint64_t total_rejected = 0;
  std::uint64_t manifest_rows_deleted = 0;
  std::uint64_t bytes_recovered = 0;  // saturating
  std::uint64_t deleted_count = 0;
  std::uint64_t kept_original_count = 0;
  std::uint64_t source_unreachable_count = 0;
  std::uint64_t protected_fixture_count = 0;
  std::uint64_t published_skipped_count = 0;
  std::uint64_t trash_failed_count = 0;
  std::vector<std::pair<std::string, PhotoOutcome>> per_photo;  // processing order
  bool seed_dry_run = false;

  bool operator==(const CleanupSummary&) const = default;
};

void to_json(nlohmann::ordered_json& out, const PhotoOutcome& outcome);
void to_json(nlohmann::ordered_json& out, const CleanupSummary& summary);

/// `a + b`, held at the largest value instead of wrapping.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b);

struct CleanupError {
  /// Reference originals whose folder cannot be read.
  struct SourceUnmounted {
    std::vector<std::string> paths;
  };
  /// Reference originals on a volume whose Trash cannot give them back.
  struct TrashNotRecoverable {
    std::vector<std::string> paths;
  };
  struct ManifestFailure {
    errors::ManifestError error;
  };
  std::variant<SourceUnmounted, TrashNotRecoverable, ManifestFailure> value;

  std::string message() const;
};

/// The refusals carry their paths (unredacted) beside the redacted message;
/// a manifest failure keeps its own code.
errors::CommandError to_command_error(const CleanupError& error);

/// "[\"a\", \"b\"]": the paths quoted and escaped, in order.
std::string debug_path_list(const std::vector<std::string>& paths);

}  // namespace imaging::finalize::cleanup

/// "keepOriginals" or "alsoTrashOriginals", as a string or as an object with
/// that single key and a null value.
template <>
struct lib::ArgReader<imaging::finalize::cleanup::OriginalsPolicy> {
  static base::Result<imaging::finalize::cleanup::OriginalsPolicy, std::string> read(const Json& value);
};
