/*
 * Resamples 8-bit images by running one weighted pass along the width and one along the height.
 * The entry points pick a filter; resize_into checks the input and picks the channel count.
 * resize_channels then has make_kernel compute integer weights for each axis that changes and
 * feeds them to horizontal and vertical, which share one fixed-point format. With four channels
 * the passes run between premultiply and unpremultiply.
 */
#include "imaging/media/resample.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <utility>
#include <vector>

namespace imaging::media {
namespace {

// Weights are fixed point with 22 fractional bits: a sum over 8-bit samples
// stays inside 32 bits even for the negative lobes.
constexpr int k_precision_bits = 22;
// Both passes start their sums with this half unit, so the truncating shift in clip8 rounds to
// nearest: a sum worth 2.6 becomes 3.1 and yields 3.
constexpr std::int32_t k_half = 1 << (k_precision_bits - 1);

// A separable filter: its kernel and how far (in source pixels at scale 1)
// the kernel reaches.
struct Filter {
  double (*kernel)(double);
  double support;
};

// At 0 this returns the limit of the quotient; computing it would divide 0 by 0 and spread NaN
// through the weights.
double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = x * std::numbers::pi;
  return std::sin(px) / px;
}

// The wider sinc tapers the inner one to zero at distance 3. Between 1 and 2 the product is
// negative, so a weighted sum can leave 0 to 255.
double lanczos3(double x) { return (x > -3.0 && x < 3.0) ? sinc(x) * sinc(x / 3.0) : 0.0; }

double triangle(double x) {
  const double a = std::abs(x);
  return a < 1.0 ? 1.0 - a : 0.0;
}

constexpr Filter k_lanczos3{lanczos3, 3.0};
constexpr Filter k_triangle{triangle, 1.0};

// For every output position: the first source index and the weights of the
// source samples from there.
struct Kernel {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::int32_t> weights;  // `taps` slots per output position
  std::uint32_t taps = 0;
};

// Treats pixel i as centred at i + 0.5 and maps each output centre back into the source. When
// reducing, the kernel is stretched by the scale; when enlarging, filter_scale stays 1. Going from
// 4000 to 1000 with Lanczos gives scale 4, support 12 and 25 taps; output 500 is centred at 2002
// and reads samples 1990 to 2013. Both sizes must be non-zero.
Kernel make_kernel(std::uint32_t in_size, std::uint32_t out_size, const Filter& filter) {
  const double scale = static_cast<double>(in_size) / out_size;
  const double filter_scale = std::max(scale, 1.0);
  const double support = filter.support * filter_scale;
  Kernel kernel;
  kernel.taps = static_cast<std::uint32_t>(std::ceil(support)) * 2 + 1;
  kernel.first.resize(out_size);
  kernel.count.resize(out_size);
  kernel.weights.assign(static_cast<std::size_t>(out_size) * kernel.taps, 0);
  std::vector<double> w(kernel.taps);
  for (std::uint32_t o = 0; o < out_size; ++o) {
    const double center = (o + 0.5) * scale;
    // The window is cut to the source, so output 0 in that example reads only samples 0 to 13. The
    // limits on n and start keep reads inside the row.
    const auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(center - support + 0.5)));
    const auto hi = std::min<std::int64_t>(in_size, static_cast<std::int64_t>(std::floor(center + support + 0.5)));
    const auto n = static_cast<std::uint32_t>(std::clamp<std::int64_t>(hi - lo, 1, kernel.taps));
    const auto start = static_cast<std::uint32_t>(std::min<std::int64_t>(lo, in_size - n));
    double total = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      w[i] = filter.kernel((start + i - center + 0.5) / filter_scale);
      total += w[i];
    }
    std::int32_t* out = &kernel.weights[static_cast<std::size_t>(o) * kernel.taps];
    for (std::uint32_t i = 0; i < n; ++i) {
      // Dividing by the total makes the weights sum to 1 even where an edge cuts the kernel, so
      // borders do not darken. Doubling a width with the triangle filter gives output 1 the
      // weights 0.75 and 0.25, stored as 3145728 and 1048576.
      const double v = (total != 0.0 ? w[i] / total : (i == 0 ? 1.0 : 0.0)) * (1 << k_precision_bits);
      out[i] = static_cast<std::int32_t>(std::lround(v));
    }
    kernel.first[o] = start;
    kernel.count[o] = n;
  }
  return kernel;
}

// The shift keeps the sign, so an undershoot is clamped to 0 instead of wrapping to a bright value
// when narrowed to a byte.
inline std::uint8_t clip8(std::int32_t acc) {
  const std::int32_t v = acc >> k_precision_bits;
  return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Reduces or widens each of `rows` rows of `in` (in_w pixels) to out_w pixels.
template <int C>
void horizontal(const std::uint8_t* in, std::uint32_t in_w, std::uint32_t rows, std::uint8_t* out,
                std::uint32_t out_w, const Kernel& k) {
  for (std::uint32_t y = 0; y < rows; ++y) {
    const std::uint8_t* src = in + static_cast<std::size_t>(y) * in_w * C;
    std::uint8_t* dst = out + static_cast<std::size_t>(y) * out_w * C;
    for (std::uint32_t x = 0; x < out_w; ++x) {
      const std::int32_t* w = &k.weights[static_cast<std::size_t>(x) * k.taps];
      const std::uint8_t* s = src + static_cast<std::size_t>(k.first[x]) * C;
      std::int32_t acc[C];
      for (int c = 0; c < C; ++c) acc[c] = k_half;
      const std::uint32_t n = k.count[x];
      for (std::uint32_t i = 0; i < n; ++i)
        for (int c = 0; c < C; ++c) acc[c] += w[i] * s[i * C + c];
      for (int c = 0; c < C; ++c) dst[x * C + c] = clip8(acc[c]);
    }
  }
}

// Each output row is a weighted sum of whole input rows: the inner loop runs
// over contiguous bytes with one weight, which the compiler vectorises.
void vertical(const std::uint8_t* in, std::size_t row_bytes, std::uint32_t out_h, std::uint8_t* out,
              const Kernel& k) {
  // One row of running sums, refilled for each output row. Counting in bytes makes this pass
  // independent of the channel count.
  std::vector<std::int32_t> acc(row_bytes);
  for (std::uint32_t y = 0; y < out_h; ++y) {
    std::fill(acc.begin(), acc.end(), k_half);
    const std::int32_t* w = &k.weights[static_cast<std::size_t>(y) * k.taps];
    const std::uint32_t n = k.count[y];
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint8_t* row = in + (static_cast<std::size_t>(k.first[y]) + i) * row_bytes;
      const std::int32_t weight = w[i];
      std::int32_t* a = acc.data();
      for (std::size_t b = 0; b < row_bytes; ++b) a[b] += weight * row[b];
    }
    std::uint8_t* dst = out + static_cast<std::size_t>(y) * row_bytes;
    for (std::size_t b = 0; b < row_bytes; ++b) dst[b] = clip8(acc[b]);
  }
}

// Rounds to nearest: 200 at alpha 128 becomes (25600 + 127) / 255 = 100. Opaque pixels would not
// change and are skipped.
void premultiply(std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<std::uint8_t>((rgba[i + c] * a + 127) / 255);
  }
}

// Eight bits lose precision on the way, so 100 at alpha 128 returns as 199, not 200. Colour and
// alpha are rounded and clipped separately by the passes, so a colour can exceed its alpha: 130 at
// alpha 128 would give 259 and is capped. Alpha 0 is handled apart because it cannot be divided
// by.
void unpremultiply(std::vector<std::uint8_t>& rgba) {
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned a = rgba[i + 3];
    if (a == 255) continue;
    for (int c = 0; c < 3; ++c)
      rgba[i + c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (rgba[i + c] * 255u + a / 2) / a));
  }
}

// Writes the resized pixels into `out`, which keeps its capacity: a buffer
// handed in again at the same size is neither reallocated nor cleared.
template <int C>
void resize_channels(const Image& source, std::uint32_t width, std::uint32_t height, const Filter& filter,
                     std::vector<std::uint8_t>& out) {
  const std::uint8_t* pixels = source.pixels.data();
  // Declared outside the branch because `pixels` may point into it until the passes are done.
  std::vector<std::uint8_t> premultiplied;
  if (C == 4) {
    premultiplied = source.pixels;
    premultiply(premultiplied);
    pixels = premultiplied.data();
  }
  const bool resize_w = width != source.width;
  const bool resize_h = height != source.height;
  if (!resize_w && !resize_h) {
    out.assign(pixels, pixels + source.pixels.size());
  } else if (!resize_h) {
    out.resize(static_cast<std::size_t>(width) * C * height);
    horizontal<C>(pixels, source.width, height, out.data(), width, make_kernel(source.width, width, filter));
  } else if (!resize_w) {
    out.resize(static_cast<std::size_t>(width) * C * height);
    vertical(pixels, source.row_bytes(), height, out.data(), make_kernel(source.height, height, filter));
  } else if (height < source.height) {
    // Reducing the height first leaves the horizontal pass, which does not
    // vectorise, the fewest rows to work on.
    std::vector<std::uint8_t> tall(source.row_bytes() * height);
    vertical(pixels, source.row_bytes(), height, tall.data(), make_kernel(source.height, height, filter));
    out.resize(static_cast<std::size_t>(width) * C * height);
    horizontal<C>(tall.data(), source.width, height, out.data(), width, make_kernel(source.width, width, filter));
  } else {
    // When the height grows, the horizontal pass goes first, since the source has fewer rows than
    // the result.
    std::vector<std::uint8_t> wide(static_cast<std::size_t>(width) * C * source.height);
    horizontal<C>(pixels, source.width, source.height, wide.data(), width, make_kernel(source.width, width, filter));
    out.resize(static_cast<std::size_t>(width) * C * height);
    vertical(wide.data(), static_cast<std::size_t>(width) * C, height, out.data(),
             make_kernel(source.height, height, filter));
  }
  if (C == 4) unpremultiply(out);
}

// The checks come first because make_kernel divides by the target size and needs at least one
// source sample. `out` must not be the source's own pixel vector: the passes read the source after
// `out` has been resized.
base::Result<void, ResampleError> resize_into(const Image& source, std::uint32_t width, std::uint32_t height,
                                              const Filter& filter, std::vector<std::uint8_t>& out) {
  if (!source.is_consistent() || source.width == 0 || source.height == 0)
    return base::fail(ResampleError{ResampleError::Stage::Source, "pixel buffer does not match its dimensions"});
  if (width == 0 || height == 0)
    return base::fail(ResampleError{ResampleError::Stage::Resize, "target dimensions must be non-zero"});
  if (source.channels == 4)
    resize_channels<4>(source, width, height, filter, out);
  else
    resize_channels<3>(source, width, height, filter, out);
  return {};
}

base::Result<Image, ResampleError> resize_with(const Image& source, std::uint32_t width, std::uint32_t height,
                                              const Filter& filter) {
  Image out{width, height, source.channels == 4 ? std::uint8_t{4} : std::uint8_t{3}, {}};
  if (auto done = resize_into(source, width, height, filter, out.pixels); !done)
    return base::fail(std::move(done).error());
  return out;
}

}  // namespace

base::Result<Image, ResampleError> resize_lanczos3(const Image& source, std::uint32_t width, std::uint32_t height) {
  return resize_with(source, width, height, k_lanczos3);
}

base::Result<Image, ResampleError> resize_triangle(const Image& source, std::uint32_t width, std::uint32_t height) {
  return resize_with(source, width, height, k_triangle);
}

// Only the result buffer is reused; the kernels and any intermediate image are allocated on each
// call.
base::Result<void, ResampleError> resize_triangle_into(const Image& source, std::uint32_t width,
                                                       std::uint32_t height, std::vector<std::uint8_t>& pixels) {
  return resize_into(source, width, height, k_triangle, pixels);
}

}  // namespace imaging::media
