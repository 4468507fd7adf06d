#pragma once
// The bucketing area's commands of the interface.

namespace lib {
class CommandTable;
}

namespace imaging::bucketing {

/// Adds `refresh_session_windows`, `rebucket_photo`, `unassign_photos`,
/// `refresh_engagement_metadata`, `read_calibration_photo_metadata` and
/// `prepare_calibration_jpg`.
void register_commands(lib::CommandTable& table);

}  // namespace imaging::bucketing
