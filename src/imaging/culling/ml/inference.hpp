#pragma once
// Session pools shared by the data-parallel workers, and the two helpers
// every model uses to turn a picture into its input tensor.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/culling/ml/session.hpp"
#include "imaging/media/image.hpp"
#include "runtime/data_parallel.hpp"

namespace imaging::culling::ml {

/// A pool of model records M (each holding its own session) behind one lock
/// each. Copies share the slots; the last copy frees them. M is built from a
/// `Session` by `M(Session)`, which sets the model's fixed constants.
template <class M>
class ModelHandle {
 public:
  /// max(n, 1) records, each with a session of its own made from `model`, one
  /// after the other; the first failure ends the build and frees the rest.
  static base::Result<ModelHandle, errors::ImagingError> pool_sized(std::size_t n,
                                                                    const std::filesystem::path& model) {
    auto slots = std::make_shared<std::vector<std::unique_ptr<Slot>>>();
    const std::size_t count = n == 0 ? 1 : n;
    slots->reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      auto session = build_session(model);
      if (!session) return base::fail(std::move(session).error());
      slots->push_back(std::make_unique<Slot>(std::move(session).value()));
    }
    return ModelHandle(std::move(slots));
  }

  /// One record per data-parallel worker (at least one), each made by
  /// `M::load(model)` one after the other; the first failure frees the
  /// records made so far and is returned. The corpus tools' pools: every
  /// worker has a session of its own, so none waits for another's.
  static base::Result<ModelHandle, errors::ImagingError> pool(const std::filesystem::path& model) {
    const std::size_t count = std::max<std::size_t>(runtime::data_parallel_threads(), 1);
    auto slots = std::make_shared<std::vector<std::unique_ptr<Slot>>>();
    slots->reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      auto loaded = M::load(model);
      if (!loaded) return base::fail(std::move(loaded).error());
      slots->push_back(std::make_unique<Slot>(std::move(loaded).value()));
    }
    return ModelHandle(std::move(slots));
  }

  /// Runs `operation(M&)` on the slot of the calling data-parallel worker
  /// (worker index modulo the slot count; index 0 off the pool), waiting for
  /// its lock as long as another thread holds it.
  template <class F>
  decltype(auto) with(F&& operation) const {
    Slot& slot = *(*slots_)[runtime::current_worker_index() % slots_->size()];
    std::lock_guard lock(slot.mutex);
    return std::forward<F>(operation)(slot.model);
  }

  std::size_t size() const { return slots_->size(); }

 private:
  struct Slot {
    explicit Slot(Session session) : model(std::move(session)) {}
    explicit Slot(M loaded) : model(std::move(loaded)) {}
    std::mutex mutex;
    M model;
  };
  explicit ModelHandle(std::shared_ptr<std::vector<std::unique_ptr<Slot>>> slots) : slots_(std::move(slots)) {}
  std::shared_ptr<std::vector<std::unique_ptr<Slot>>> slots_;
};

/// Maps the byte value of channel c (0 red, 1 green, 2 blue) to a float.
using ChannelTransform = float (*)(std::uint8_t value, std::size_t channel);

/// The byte value unchanged (0 to 255): the face detector's input.
float preprocess(std::uint8_t value, std::size_t channel);

/// (value / 255 - mean[c]) / std[c] with the ImageNet mean (0.485, 0.456,
/// 0.406) and standard deviation (0.229, 0.224, 0.225), in f32: the
/// expression classifier's input.
float preprocess_face_crop(std::uint8_t value, std::size_t channel);

/// `image` as 8-bit RGB resized to exactly `width` × `height` with the
/// triangle (bilinear) filter, aspect ratio not kept: width × height × 3
/// bytes. An image that cannot be resized (empty, inconsistent, or a zero
/// target) gives that many zero bytes and one warning; never fails.
std::vector<std::uint8_t> resize_rgb(const media::Image& image, std::uint32_t width, std::uint32_t height);

/// `resize_rgb` written into `rgb`, whose capacity is kept from call to call.
void resize_rgb_into(const media::Image& image, std::uint32_t width, std::uint32_t height,
                     std::vector<std::uint8_t>& rgb);

/// Planar [1, 3, height, width] floats of `rgb` (width × height × 3 bytes):
/// all red values, then green, then blue, each plane in row order.
std::vector<float> to_nchw_f32(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                               ChannelTransform transform);

/// `to_nchw_f32` written into `out`, whose capacity is kept from call to call.
void to_nchw_f32_into(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                      ChannelTransform transform, std::vector<float>& out);

}  // namespace imaging::culling::ml
