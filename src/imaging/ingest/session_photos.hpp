#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/command_error.hpp"

namespace imaging::ingest::session_photos {

/// Every photo row of the engagement in capture-time order, as the JSON array
/// the interface receives; an empty array when the engagement has no
/// manifest (nothing is created for it).
base::Result<std::string, errors::CommandError> list_session_photos_at(const std::filesystem::path& data_dir,
                                                                              std::string_view engagement_id);

}  // namespace imaging::ingest::session_photos
