/*
 * Defines a single error type that holds exactly one of many failure cases, each a small struct
 * with the data its message needs. The variant's index doubles as the kind, so the enum and the
 * variant list must change together. Converting constructors let code return a case, or an error
 * from the manifest, scoring-profile, XMP or I/O layer, where an ImagingError is expected. Callers
 * then branch on kind() or fetch a case's data with as().
 */
#pragma once
// The one error enumeration shared by every imaging subsystem.
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "base/io_error.hpp"
#include "errors/manifest_error.hpp"
#include "errors/scoring_profile_error.hpp"
#include "errors/xmp_error.hpp"

namespace errors {

// The position of each enumerator is its variant index: FileIo is second in both lists, so both
// give 1. Inserting a kind in one list alone shifts the meaning of those after it.
enum class ImagingErrorKind : std::uint8_t {
  ImageCodec,
  FileIo,
  DirectoryNotFound,
  PathNotDirectory,
  PathUnresolved,
  ZipCreation,
  ManifestFailure,
  ScoringProfileInvalid,
  XmpFailure,
  PhotoMissing,
  RawDecode,
  RawExtensionMissing,
  RawMetadataExtraction,
  OnnxRuntime,
  OnnxRuntimeUnavailable,
  ModelLoad,
  CloudFetch,
  ModelFileMissing,
  PipelineCancelled,
  InsufficientDiskSpace,
  SerializationFailed,
  UploadRefused,
  UploadRefusedState,
  CullInProgress,
};

struct ImagingError {
  struct ImageCodec {
    std::string detail;  // the image library's message
  };
  struct FileIo {
    base::IoError error;
  };
  struct DirectoryNotFound {
    std::string path;
  };
  struct PathNotDirectory {
    std::string path;
  };
  struct PathUnresolved {
    std::string detail;
  };
  struct ZipCreation {
    std::string detail;
  };
  // Keeps the whole manifest error, not just its text, so that the conversion to CommandError can
  // still choose a code by the inner kind.
  struct ManifestFailure {
    errors::ManifestError error;
  };
  struct ScoringProfileInvalid {
    ScoringProfileError error;
  };
  struct XmpFailure {
    XmpError error;
  };
  struct PhotoMissing {
    std::string photo_id;
  };
  struct RawDecode {
    std::string detail;
  };
  struct RawExtensionMissing {};
  struct RawMetadataExtraction {
    std::string detail;
  };
  struct OnnxRuntime {
    std::string detail;
  };
  // Separate from OnnxRuntime because it converts to RuntimeComponentMissing instead of
  // ModelUnavailable.
  struct OnnxRuntimeUnavailable {
    std::string detail;  // why loading the library failed
  };
  struct ModelLoad {
    std::string detail;
  };
  struct CloudFetch {
    std::string detail;
  };
  struct ModelFileMissing {
    std::string detail;  // model name or path
  };
  struct PipelineCancelled {};
  // The conversion to CommandError copies both counts into its optional fields, so the default 0
  // would be reported as a real value.
  struct InsufficientDiskSpace {
    std::filesystem::path path;
    std::uint64_t required_bytes = 0;
    std::uint64_t available_bytes = 0;
  };
  struct SerializationFailed {
    std::string detail;
  };
  struct UploadRefused {
    std::string reason;
  };
  struct UploadRefusedState {
    std::string engagement_id;
    std::string state;  // the stored lifecycle state text
  };
  struct CullInProgress {
    std::string engagement_id;
  };

  // Alternatives in the order of ImagingErrorKind.
  using Value = std::variant<ImageCodec, FileIo, DirectoryNotFound, PathNotDirectory, PathUnresolved, ZipCreation,
                             ManifestFailure, ScoringProfileInvalid, XmpFailure, PhotoMissing, RawDecode,
                             RawExtensionMissing, RawMetadataExtraction, OnnxRuntime, OnnxRuntimeUnavailable,
                             ModelLoad, CloudFetch, ModelFileMissing, PipelineCancelled, InsufficientDiskSpace,
                             SerializationFailed, UploadRefused, UploadRefusedState, CullInProgress>;
  Value value;

  // Accepts whatever the variant itself accepts, so a function returning ImagingError can simply
  // return PipelineCancelled{}. The constraint keeps this template out of the way when an
  // ImagingError is copied or when one of the constructors below must wrap its argument.
  template <class V>
    requires std::is_constructible_v<Value, V&&>
  ImagingError(V&& v) : value(std::forward<V>(v)) {}
  // Errors of other areas pass through unchanged.
  ImagingError(errors::ManifestError e) : value(ManifestFailure{std::move(e)}) {}
  ImagingError(ScoringProfileError e) : value(ScoringProfileInvalid{std::move(e)}) {}
  ImagingError(XmpError e) : value(XmpFailure{std::move(e)}) {}
  ImagingError(base::IoError e) : value(FileIo{std::move(e)}) {}

  // The cast is correct only while Value and ImagingErrorKind list their entries in the same
  // order; the compiler does not check this.
  ImagingErrorKind kind() const { return static_cast<ImagingErrorKind>(value.index()); }
  // Gives null when another case is held. The pointer refers into this object, so it must not
  // outlive it or a change of value.
  template <class V>
  const V* as() const {
    return std::get_if<V>(&value);
  }

  std::string message() const;
};

}  // namespace errors
