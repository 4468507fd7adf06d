#pragma once
// The log targets of the gallery-publish area: the batch, the queries and the
// publish record log as "imaging::gallery_publish"; the transport's retry
// warning carries its full module path.
#include <string_view>

namespace imaging::publish {

inline constexpr std::string_view k_gallery_publish_target = "imaging::gallery_publish";
inline constexpr std::string_view k_s3_upload_target = "lumenfold_photographer_lib::imaging::publish::s3_upload";

}  // namespace imaging::publish
