#pragma once
// The scoring profile chosen when an engagement was finalized, kept in a
// small record beside its manifest, so that a cull resumed after a crash
// (or retried) runs with the profile the photographer chose rather than the
// default. An engagement finalized before choices were kept has no record
// and resumes with the default, as it always did.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/io_error.hpp"
#include "base/result.hpp"

namespace imaging::finalize {

/// The record's name in the engagement's session folder.
inline constexpr std::string_view k_profile_choice_file = "cull_profile.json";

/// Stores the choice (a preset name or a profile path; none for the
/// default), replacing an earlier one: {"profileName": "studio"} or
/// {"profileName": null}.
base::Result<void, base::IoError> store_profile_choice(const std::filesystem::path& session_dir,
                                                       const std::optional<std::string>& profile_name);

/// The stored choice; none when no record exists or the default was chosen.
/// A record that cannot be read or is not one this code writes gives its
/// path and the reason.
base::Result<std::optional<std::string>, std::string> read_profile_choice(const std::filesystem::path& session_dir);

}  // namespace imaging::finalize
