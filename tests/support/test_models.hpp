#pragma once
// The ONNX models written for the tests at build time, in the folder
// "models" beside the test program.
#include <filesystem>
#include <string_view>

namespace test_support {

inline std::filesystem::path test_model(std::string_view name) {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "models" / name;
}

}  // namespace test_support
