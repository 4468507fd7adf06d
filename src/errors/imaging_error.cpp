/*
 * Builds the display text of an imaging error by visiting the variant that holds it. Most
 * alternatives put a fixed prefix before their detail, while errors wrapped from the manifest,
 * scoring-profile and XMP areas supply their whole text themselves. The result may contain full
 * paths; the conversion to CommandError redacts it afterwards.
 */
#include "errors/imaging_error.hpp"

#include "base/utf8.hpp"

namespace errors {

std::string ImagingError::message() const {
  using E = ImagingError;
  // One overload for each alternative: std::visit does not compile if a type added to Value has
  // none here.
  struct Visitor {
    std::string operator()(const E::ImageCodec& e) const { return "Image I/O error: " + e.detail; }
    std::string operator()(const E::FileIo& e) const { return "File I/O error: " + e.error.message(); }
    std::string operator()(const E::DirectoryNotFound& e) const { return "Directory not found: " + e.path; }
    std::string operator()(const E::PathNotDirectory& e) const { return "Path is not a directory: " + e.path; }
    std::string operator()(const E::PathUnresolved& e) const { return "Failed to resolve path: " + e.detail; }
    std::string operator()(const E::ZipCreation& e) const { return "Zip creation error: " + e.detail; }
    // No prefix is added to the three wrapped errors, so the text reads the same whether or not
    // the error passed through the imaging layer.
    std::string operator()(const E::ManifestFailure& e) const { return e.error.message(); }
    std::string operator()(const E::ScoringProfileInvalid& e) const { return e.error.message(); }
    std::string operator()(const E::XmpFailure& e) const { return e.error.message(); }
    std::string operator()(const E::PhotoMissing& e) const { return "Photo not found: " + e.photo_id; }
    std::string operator()(const E::RawDecode& e) const { return "RAW decode failed: " + e.detail; }
    // The alternative has no data, so the sentence is fixed.
    std::string operator()(const E::RawExtensionMissing&) const {
      return "ORF preview needs Microsoft's Raw Image Extension on Windows";
    }
    std::string operator()(const E::RawMetadataExtraction& e) const {
      return "RAW metadata extraction failed: " + e.detail;
    }
    std::string operator()(const E::OnnxRuntime& e) const { return "ONNX runtime error: " + e.detail; }
    // The detail appears here, but the conversion to CommandError uses a shorter fixed message
    // without it.
    std::string operator()(const E::OnnxRuntimeUnavailable& e) const {
      return "ONNX Runtime library unavailable: " + e.detail;
    }
    std::string operator()(const E::ModelLoad& e) const { return "Model load failed: " + e.detail; }
    std::string operator()(const E::CloudFetch& e) const { return "Cloud fetch failed: " + e.detail; }
    std::string operator()(const E::ModelFileMissing& e) const {
      return "Required model file is missing or path not configured: " + e.detail;
    }
    std::string operator()(const E::PipelineCancelled&) const { return "Pipeline cancelled"; }
    // With 500 bytes required and 200 free, the text ends in "required 500 bytes, available 200
    // bytes".
    std::string operator()(const E::InsufficientDiskSpace& e) const {
      return "Insufficient disk space on " + base::display_path(e.path) + ": required " +
             std::to_string(e.required_bytes) + " bytes, available " + std::to_string(e.available_bytes) + " bytes";
    }
    std::string operator()(const E::SerializationFailed& e) const { return "Serialization failed: " + e.detail; }
    std::string operator()(const E::UploadRefused& e) const { return "Upload refused: " + e.reason; }
    // Shares the "Upload refused: " prefix with the overload above, yet converts to a different
    // command code, so callers should tell the two apart by kind and not by text.
    std::string operator()(const E::UploadRefusedState& e) const {
      return "Upload refused: engagement " + e.engagement_id + " is in state '" + e.state +
             "'; uploads are only accepted while the engagement is collecting";
    }
    std::string operator()(const E::CullInProgress& e) const {
      return "Cull in progress for engagement " + e.engagement_id +
             ": manual verdict and bucket changes are locked while the pipeline is running";
    }
  };
  return std::visit(Visitor{}, value);
}

}  // namespace errors
