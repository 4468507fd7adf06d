#pragma once
// The vision-language re-ranker's types. This system ships no re-ranker: the
// loader keeps its gates, but no model set ever holds one.
#include <filesystem>
#include <string>

namespace imaging::culling::ml {

/// A loaded re-ranker. Never constructed in this system.
struct VlmRanker {
  std::filesystem::path model_path;
  std::filesystem::path prompts_dir;
};

/// One entry of the list a re-ranker would reorder.
struct PhotoRef {
  std::string photo_id;
  std::filesystem::path preview_path;  // empty when the photo has none
  float score = 0;
};

}  // namespace imaging::culling::ml
