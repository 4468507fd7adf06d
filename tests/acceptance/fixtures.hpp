#pragma once
// The named set-ups an acceptance case may start from. Each writes into the
// case's fresh data folder, or beside it, before the harness starts.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace acceptance {

/// Builds fixture `name` for the data folder `data_dir`; `scratch` is an
/// empty folder outside it that lives as long as the case. The result is the
/// folder `$FIXTURE` stands for, when the fixture has one; an unknown name is
/// an error listing the known ones.
base::Result<std::optional<std::filesystem::path>, std::string> build_fixture(std::string_view name,
                                                                             const std::filesystem::path& data_dir,
                                                                             const std::filesystem::path& scratch);

}  // namespace acceptance
