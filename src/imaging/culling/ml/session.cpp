/*
 * Builds an ONNX Runtime session from a model file and runs it on one float tensor.
 * `build_session` makes sure the runtime is loaded, claims the shared environment, creates the
 * session and stores its input and output names, which `Session::run` passes to the runtime on
 * each call. A run's result owns its output values but borrows the names from the session, so the
 * session must outlive it. Runtime failures come back as the text of their status, which
 * `build_session` wraps as model load errors.
 */
#include "imaging/culling/ml/session.hpp"

#include <utility>

#include "imaging/culling/ml/ort_api.hpp"
#include "imaging/culling/ml/ort_runtime.hpp"

namespace imaging::culling::ml {
namespace {

errors::ImagingError model_load(std::string detail) {
  return errors::ImagingError(errors::ImagingError::ModelLoad{std::move(detail)});
}

// Copies the names the runtime hands out through its default allocator.
base::Result<std::vector<std::string>, std::string> read_names(
    const OrtApi& api, const OrtSession* session, bool inputs) {
  std::size_t count = 0;
  OrtStatus* status = inputs ? api.SessionGetInputCount(session, &count) : api.SessionGetOutputCount(session, &count);
  if (status) return base::fail(ort_api::take_message(status));
  // The default allocator belongs to the runtime and must not be released here.
  OrtAllocator* allocator = nullptr;
  if (OrtStatus* s = api.GetAllocatorWithDefaultOptions(&allocator)) return base::fail(ort_api::take_message(s));
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char* name = nullptr;
    OrtStatus* s = inputs ? api.SessionGetInputName(session, i, allocator, &name)
                          : api.SessionGetOutputName(session, i, allocator, &name);
    if (s) return base::fail(ort_api::take_message(s));
    // Copied first, because the buffer goes back to the runtime's allocator right after.
    names.emplace_back(name);
    (void)api.AllocatorFree(allocator, name);
  }
  return names;
}

}  // namespace

// Owns the values of one run. `names` points into the session's heap-allocated Impl, so moving the
// `Session` leaves it valid, but destroying the session does not.
struct SessionOutputs::Impl {
  const OrtApi* api = nullptr;
  const std::vector<std::string>* names = nullptr;  // the session's, which outlives a run's use
  // One slot per output name, in the same order; a slot is null until the run fills it.
  std::vector<OrtValue*> values;

  ~Impl() {
    for (OrtValue* value : values)
      if (value) api->ReleaseValue(value);
  }
};

SessionOutputs::SessionOutputs(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defaulted here, where Impl is complete, because `unique_ptr`
// must be able to delete it. A moved-from object holds no Impl and may only be destroyed or
// assigned to.
SessionOutputs::SessionOutputs(SessionOutputs&&) noexcept = default;
SessionOutputs& SessionOutputs::operator=(SessionOutputs&&) noexcept = default;
SessionOutputs::~SessionOutputs() = default;

std::size_t SessionOutputs::size() const { return impl_->values.size(); }

// The index is not checked: it must be below `size()`, as one returned by `find` is.
const std::string& SessionOutputs::name(std::size_t index) const { return (*impl_->names)[index]; }

// Compares exact names in output order and returns the first match, an index that `floats` and
// `name` accept.
std::optional<std::size_t> SessionOutputs::find(std::string_view name) const {
  for (std::size_t i = 0; i < impl_->names->size(); ++i)
    if ((*impl_->names)[i] == name) return i;
  return std::nullopt;
}

// Gives a view, not a copy: the span points into the runtime's own tensor and dangles once the
// object owning these outputs is destroyed. The shape is copied. A shape of [1, 3, 4] comes with
// 12 values.
base::Result<FloatOutput, std::string> SessionOutputs::floats(std::size_t index) const {
  if (index >= impl_->values.size() || impl_->values[index] == nullptr)
    return base::fail("the model has no output " + std::to_string(index));
  const OrtApi& api = *impl_->api;
  OrtValue* value = impl_->values[index];
  OrtTensorTypeAndShapeInfo* info = nullptr;
  if (OrtStatus* s = api.GetTensorTypeAndShape(value, &info)) return base::fail(ort_api::take_message(s));
  // Releases the shape info on every return below, including the error paths.
  struct InfoGuard {
    const OrtApi& api;
    OrtTensorTypeAndShapeInfo* info;
    ~InfoGuard() { api.ReleaseTensorTypeAndShapeInfo(info); }
  } guard{api, info};
  ONNXTensorElementDataType type = ONNX_TENSOR_ELEMENT_DATA_TYPE_UNDEFINED;
  if (OrtStatus* s = api.GetTensorElementType(info, &type)) return base::fail(ort_api::take_message(s));
  // Checked before the cast further down, since the buffer of another element type would be
  // misread as floats.
  if (type != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) return base::fail(std::string("the output is not an f32 tensor"));
  std::size_t rank = 0;
  if (OrtStatus* s = api.GetDimensionsCount(info, &rank)) return base::fail(ort_api::take_message(s));
  FloatOutput out;
  // Must be sized before the next call, which writes `rank` dimensions straight into it.
  out.shape.resize(rank);
  if (OrtStatus* s = api.GetDimensions(info, out.shape.data(), rank)) return base::fail(ort_api::take_message(s));
  std::size_t count = 0;
  if (OrtStatus* s = api.GetTensorShapeElementCount(info, &count)) return base::fail(ort_api::take_message(s));
  void* data = nullptr;
  if (OrtStatus* s = api.GetTensorMutableData(value, &data)) return base::fail(ort_api::take_message(s));
  // A tensor with a zero dimension, such as [0, 5], has no elements; it may have no buffer and
  // still succeeds with an empty span.
  if (count > 0 && data == nullptr) return base::fail(std::string("the output holds no data"));
  out.values = std::span<const float>(static_cast<const float*>(data), count);
  return out;
}

// Everything one session owns. It stays at one heap address while `Session` objects are moved,
// which keeps the pointers into it valid.
struct Session::Impl {
  const OrtApi* api = nullptr;
  OrtEnv* env = nullptr;  // claimed for this session; given back last
  OrtSession* session = nullptr;
  OrtMemoryInfo* memory = nullptr;
  std::vector<std::string> input_names;
  std::vector<std::string> output_names;
  // Point into the strings of `output_names`, which must not change once these are filled.
  std::vector<const char*> output_name_ptrs;

  // The session goes before the claim: once the last claim is returned, `shutdown` may release the
  // environment, which must not happen under a live session. The null checks matter because
  // `build_session` also drops half-built objects on failure.
  ~Impl() {
    if (memory) api->ReleaseMemoryInfo(memory);
    if (session) api->ReleaseSession(session);
    if (env) ort_api::release_env_claim();
  }
};

Session::Session(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&&) noexcept = default;
Session::~Session() = default;

// The tensor wraps the caller's floats without copying them, so `input` must stay alive and
// unchanged until the call returns. `shape` must describe no more elements than `input` holds; for
// example [1, 3, 2, 2] needs 12 floats.
base::Result<SessionOutputs, std::string> Session::run(std::span<const float> input,
                                                       std::span<const std::int64_t> shape) const {
  const OrtApi& api = *impl_->api;
  if (impl_->input_names.empty()) return base::fail(std::string("the model has no input"));
  OrtValue* tensor = nullptr;
  // The runtime only reads the buffer; its API takes it as mutable.
  if (OrtStatus* s = api.CreateTensorWithDataAsOrtValue(impl_->memory, const_cast<float*>(input.data()),
                                                        input.size_bytes(), shape.data(), shape.size(),
                                                        ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT, &tensor))
    return base::fail(ort_api::take_message(s));
  auto outputs = std::make_unique<SessionOutputs::Impl>();
  outputs->api = impl_->api;
  outputs->names = &impl_->output_names;
  // Null entries ask the runtime to allocate the outputs itself; ownership then passes to
  // `outputs`.
  outputs->values.assign(impl_->output_names.size(), nullptr);
  // Only the first input is fed, so this suits models that need a single input.
  const char* input_name = impl_->input_names.front().c_str();
  OrtStatus* status = api.Run(impl_->session, nullptr, &input_name, &tensor, 1, impl_->output_name_ptrs.data(),
                              impl_->output_name_ptrs.size(), outputs->values.data());
  // Released before the status is looked at, so that success and failure both free it. The
  // caller's buffer is not touched.
  api.ReleaseValue(tensor);
  if (status) return base::fail(ort_api::take_message(status));
  return SessionOutputs(std::move(outputs));
}

base::Result<Session, errors::ImagingError> build_session(const std::filesystem::path& model) {
  // Has to come first: `ort_api::api()` reads the loaded table without checking that there is one.
  if (auto loaded = ort_runtime::ensure_loaded(); !loaded) return base::fail(std::move(loaded).error());
  const OrtApi& api = ort_api::api();
  OrtSessionOptions* options = nullptr;
  if (OrtStatus* s = api.CreateSessionOptions(&options)) return base::fail(model_load(ort_api::take_message(s)));
  // The options are needed only until the session exists; the guard frees them on success and on
  // each failure below.
  struct OptionsGuard {
    const OrtApi& api;
    OrtSessionOptions* options;
    ~OptionsGuard() { api.ReleaseSessionOptions(options); }
  } options_guard{api, options};
  // One thread keeps the work of a run on the calling thread. Parallelism comes from
  // `ModelHandle`, whose workers use separate sessions, and more threads here would compete with
  // them for cores.
  if (OrtStatus* s = api.SetIntraOpNumThreads(options, 1))
    return base::fail(model_load("intra-threads config: " + ort_api::take_message(s)));
  if (OrtStatus* s = api.SetInterOpNumThreads(options, 1))
    return base::fail(model_load("inter-threads config: " + ort_api::take_message(s)));
  auto impl = std::make_unique<Session::Impl>();
  impl->api = &api;
  // Stored in `impl` at once, so each later failure returns the claim through the destructor. It
  // is null after `shutdown`, even though the library is still loaded.
  impl->env = ort_api::claim_env();
  if (impl->env == nullptr)
    return base::fail(errors::ImagingError(
        errors::ImagingError::OnnxRuntimeUnavailable{"the runtime has been shut down for the rest of the process"}));
  if (OrtStatus* s = api.CreateSession(impl->env, model.c_str(), options, &impl->session))
    return base::fail(model_load(ort_api::take_message(s)));
  // Describes plain CPU memory; `run` uses it to tell the runtime where the caller's input buffer
  // lies.
  if (OrtStatus* s = api.CreateCpuMemoryInfo(OrtArenaAllocator, OrtMemTypeDefault, &impl->memory))
    return base::fail(model_load(ort_api::take_message(s)));
  auto inputs = read_names(api, impl->session, true);
  if (!inputs) return base::fail(model_load(inputs.error()));
  auto outputs = read_names(api, impl->session, false);
  if (!outputs) return base::fail(model_load(outputs.error()));
  impl->input_names = std::move(inputs).value();
  impl->output_names = std::move(outputs).value();
  // Taken only after the names have reached their final place in `impl`, so that the pointers stay
  // valid for the session's life.
  for (const auto& name : impl->output_names) impl->output_name_ptrs.push_back(name.c_str());
  return Session(std::move(impl));
}

}  // namespace imaging::culling::ml
