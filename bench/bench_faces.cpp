/*
 * Supplies the face benchmarks with model paths and paints synthetic faces into RGB pixels. The
 * paths are settled once per process, a failed generation included, and the generator runs only
 * when the cache lacks its output.
 */
#include "bench_faces.hpp"

#include <cstdlib>
#include <string>

#include "bench_support.hpp"

namespace bench {

namespace fs = std::filesystem;

const FaceModelFiles& face_model_files() {
  static const FaceModelFiles files = [] {
    const fs::path dir = cache_dir("face-models-v2");
    // Only this one file is looked for, so a changed generator has no effect until the folder name
    // changes or the file is deleted.
    if (!fs::exists(dir / "bench_expression.onnx")) {
      const std::string command =
          std::string("/usr/bin/python3 ") + LF_BENCH_MODEL_GENERATOR + " " + dir.string() + " >/dev/null";
      if (std::system(command.c_str()) != 0) return FaceModelFiles{};
    }
    return FaceModelFiles{dir / "bench_detector.onnx", dir / "bench_landmarker.onnx", fs::path(LF_EYE_MODEL_PATH),
                          dir / "bench_expression.onnx"};
  }();
  return files;
}

void paint_face(imaging::media::Image& photo, std::uint32_t x0, std::uint32_t y0, bool bright) {
  const std::uint8_t level = bright ? 255 : 110;
  for (std::uint32_t y = y0; y < y0 + 96; ++y)
    for (std::uint32_t x = x0; x < x0 + 96; ++x) {
      auto* p = &photo.pixels[(std::size_t{y} * photo.width + x) * 3];
      // With x0 = 300 the centre spans columns 344 to 347 and its surround 340 to 351.
      const bool centre = x >= x0 + 44 && x < x0 + 48 && y >= y0 + 44 && y < y0 + 48;
      const bool around = x >= x0 + 40 && x < x0 + 52 && y >= y0 + 40 && y < y0 + 52;
      p[0] = centre ? 255 : 50;
      p[1] = around ? 203 : level;
      p[2] = around ? 0 : level;
    }
}

}  // namespace bench
