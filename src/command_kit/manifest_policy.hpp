#pragma once
// A caller's policy for an engagement's manifest that does not exist, and the
// opening under it. Commands reach manifests through `run_blocking`, which
// opens, works and closes: no connection outlives one call.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "base/result.hpp"
#include "cache/manifest/manifest.hpp"
#include "errors/manifest_error.hpp"

namespace command_kit {

using errors::ManifestError;
using cache::manifest::Manifest;

enum class MissingManifestKind { ReturnValue, CreateSessionDir, RequireExisting };

/// A caller's policy for a manifest file that does not exist.
template <class T>
class MissingManifest {
 public:
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  /// Open nothing; answer with `value`.
  static MissingManifest return_value(Value value = Value()) {
    return MissingManifest(MissingManifestKind::ReturnValue, std::move(value));
  }
  /// Create the session folder (and missing ancestors), then the database.
  static MissingManifest create_session_dir() { return MissingManifest(MissingManifestKind::CreateSessionDir, {}); }
  /// Fail with `SessionMissing`.
  static MissingManifest require_existing() { return MissingManifest(MissingManifestKind::RequireExisting, {}); }

  MissingManifestKind kind() const { return kind_; }
  Value take_value() && { return std::move(*value_); }

 private:
  MissingManifest(MissingManifestKind kind, std::optional<Value> value) : kind_(kind), value_(std::move(value)) {}
  MissingManifestKind kind_;
  std::optional<Value> value_;
};

/// An open manifest, or the value of a `ReturnValue` policy.
template <class T>
using SessionManifest = std::variant<Manifest, typename MissingManifest<T>::Value>;

namespace detail {
/// The opened manifest, or none when it is missing under `ReturnValue`.
/// Only a missing file or folder counts as missing; any other failure to
/// look at the file is an `Io` error, never an empty engagement.
base::Result<std::optional<Manifest>, ManifestError> open_or_missing(const std::filesystem::path& data_dir,
                                                                     std::string_view engagement_id,
                                                                     MissingManifestKind kind);
}  // namespace detail

/// The engagement's "sessions/<id>/manifest.sqlite", opened under `policy`.
template <class T>
base::Result<SessionManifest<T>, ManifestError> open_session_manifest(const std::filesystem::path& data_dir,
                                                                      std::string_view engagement_id,
                                                                      MissingManifest<T> policy) {
  auto opened = detail::open_or_missing(data_dir, engagement_id, policy.kind());
  if (!opened) return base::fail(std::move(opened).error());
  if (*opened) return SessionManifest<T>(std::in_place_index<0>, std::move(**opened));
  return SessionManifest<T>(std::in_place_index<1>, std::move(policy).take_value());
}

}  // namespace command_kit
