#pragma once
// The camera bodies of an engagement: whether each calibrated body was used
// on the shoot, what the engagement holds per body, and dropping the photo
// rows imported under one body.

namespace lib {
class CommandTable;
}

namespace imaging::ingest::camera_offsets {

/// Adds `list_camera_offset_statuses`, `mark_camera_used_for_engagement`,
/// `skip_camera_for_engagement`, `delete_uploads_for_camera_offset`,
/// `count_photos_by_camera_offset`, `count_students_by_camera_offset` and
/// `count_unassigned_photos_by_camera_offset`.
void register_commands(lib::CommandTable& table);

}  // namespace imaging::ingest::camera_offsets
