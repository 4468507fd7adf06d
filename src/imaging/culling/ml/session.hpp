#pragma once
// One single-threaded ONNX Runtime inference session and what a run gives
// back. The runtime's header stays in session.cpp.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"

namespace imaging::culling::ml {

/// The f32 values and shape of one output. The span points into the
/// `SessionOutputs` it came from and is valid as long as that lives.
struct FloatOutput {
  std::vector<std::int64_t> shape;
  std::span<const float> values;
};

/// The outputs of one run, in the session's output order. Move-only.
class SessionOutputs {
 public:
  SessionOutputs(SessionOutputs&&) noexcept;
  SessionOutputs& operator=(SessionOutputs&&) noexcept;
  ~SessionOutputs();

  std::size_t size() const;
  const std::string& name(std::size_t index) const;
  /// Output `index` as f32, or the runtime's error text (an index past the
  /// outputs, or an output that is not an f32 tensor, is an error too).
  base::Result<FloatOutput, std::string> floats(std::size_t index) const;
  /// The position of the output named exactly `name`, or none.
  std::optional<std::size_t> find(std::string_view name) const;

 private:
  friend class Session;
  struct Impl;
  explicit SessionOutputs(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// An inference session made from one model file: one intra-op and one
/// inter-op thread, no execution provider beyond the default CPU one.
/// Move-only; use it from one thread at a time.
class Session {
 public:
  Session(Session&&) noexcept;
  Session& operator=(Session&&) noexcept;
  ~Session();

  /// Runs the model with `input` (planar f32 of `shape`) as its first input,
  /// asking for every output. The runtime's error text on failure.
  base::Result<SessionOutputs, std::string> run(std::span<const float> input,
                                                std::span<const std::int64_t> shape) const;

 private:
  friend base::Result<Session, errors::ImagingError> build_session(const std::filesystem::path& model);

 public:
  struct Impl;  // defined in session.cpp only

 private:
  explicit Session(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

/// Loads the runtime if needed (its failure comes back unchanged) and makes a
/// session from `model`; `ModelLoad` with the runtime's text when it cannot.
base::Result<Session, errors::ImagingError> build_session(const std::filesystem::path& model);

}  // namespace imaging::culling::ml
