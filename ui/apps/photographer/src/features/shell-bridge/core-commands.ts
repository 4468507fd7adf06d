// Every core command the interface may call, with the arguments the core
// reads for it and the value it answers with. Screens call the core only
// through `invokeCore`, so that this file is the whole of what the interface
// expects of the core; the contract test holds it against the core's own list.
import { invokeCommand } from "./command-bridge";

export type CullDecision = "pending" | "kept" | "rejected" | "undecided";
export type PhotoStatus = "ingested" | "exported_for_editor" | "edited" | "uploaded";
export type BucketConfidence = "high" | "unassigned" | "manual_override";
export type IngestMode = "copy" | "reference";

/** One photo of an engagement as the manifest holds it. */
export type PhotoRow = {
  id: string;
  engagementId: string;
  stagingPath: string;
  thumbnailPath: string;
  previewPath: string;
  captureTime: string;
  cameraSerial: string | null;
  exifJson: string;
  cameraOffsetId: string | null;
  burstIndex: number | null;
  clusterId: string | null;
  cullScore: number | null;
  cullDecision: CullDecision;
  status: PhotoStatus;
  editedJpegPath: string | null;
  exportFilename: string | null;
  editorRejected: boolean | null;
  editedThumbnailPath: string | null;
  editedPreviewPath: string | null;
  uploadedAt: string | null;
  galleryPhotoId: string | null;
  publishedSourceSha256: string | null;
  createdAt: string;
  updatedAt: string;
  bucketStudentId: string | null;
  bucketConfidence: BucketConfidence | null;
  xmpRating: number | null;
  faceSignalsJson: string | null;
  ingestMode: IngestMode;
  manuallyDecided: boolean;
};

export type LightroomPluginState = "missing" | "outdated" | "current" | "newer";

/** The editor plug-in's installed copy against the program's own. */
export type LightroomPluginStatus = {
  state: LightroomPluginState;
  bundledVersion: string;
  /** Null when no installed version could be read. */
  installedVersion: string | null;
};

export type EditBridgeRoots = { outboxRoot: string; inboxRoot: string };

/** The editor plug-in's heartbeat as it wrote it; ts in seconds since the epoch. */
export type EditorHeartbeat = {
  ts: number;
  generation: number;
  ticks: number;
  imports: number;
  pluginVersion: string | null;
};

/** One file found under a scanned folder; the scan's keys are snake_case. */
export type ScannedFile = {
  name: string;
  path: string;
  /** Lower case, without the dot; empty when the name has none. */
  extension: string;
  size_bytes: number;
  is_image: boolean;
  /** A RAW file, or a rendered image with no RAW file of the same stem in its folder. */
  is_capture: boolean;
};

export type ScanDirectoryResult = {
  /** In natural order of the file names. */
  files: ScannedFile[];
  total_count: number;
  image_count: number;
  capture_count: number;
};

/** The totals of one bucketing pass: processed = assignedHigh + unassigned + skippedManualOverride. */
export type BucketingSummary = {
  photosProcessed: number;
  photosAssignedHigh: number;
  photosUnassigned: number;
  /** The part of photosUnassigned that fell into windows of two or more students. */
  photosUnassignedOverlap: number;
  photosSkippedManualOverride: number;
};

/** One file of an import that did not become a photo. */
export type IngestFailure = { filename: string; reason: string; code?: "raw_extension_required" };

/** The answer of both import commands; failed = failures.length. */
export type IngestResult = {
  indexed: number;
  skippedDuplicates: number;
  failed: number;
  failures: IngestFailure[];
  bucketing: BucketingSummary | null;
};

export type Sufficiency = "ok" | "tight" | "insufficient";
export type VolumeEstimate = { mount: string; requiredBytes: number; availableBytes: number };
export type ImportFootprintEstimate = {
  mode: IngestMode;
  photoCount: number;
  totalSourceBytes: number;
  totalRequiredBytes: number;
  headroomBytes: number;
  stagingVolume: VolumeEstimate | null;
  appDataVolume: VolumeEstimate;
  sufficiency: Sufficiency;
};

/** A camera body's decision for one engagement. */
export type CameraOffsetStatus = "used" | "not_used";

/** Camera offset id to a count; bodies with nothing to count are absent. */
export type CameraOffsetCounts = Record<string, number>;

/** The body and the capture time (UTC, e.g. 2024-05-01T09:30:00Z) of a calibration photo. */
export type CalibrationPhotoMetadata = { cameraSerial: string; captureTime: string };

/** What is known of a previous run that did not end cleanly. */
export type UncleanExitReport = { previousAppVersion?: string };

/** The volume of the application data folder and whether the models fit on it. */
export type DiskSpaceReport = { mount: string; requiredBytes: number; availableBytes: number; ok: boolean };

type NoArgs = Record<never, never>;

/** A Google calendar of a connected account. */
export type GoogleCalendarRef = { accountId: string; calendarId: string };
export type GoogleCalendarAccountSelection = { accountId: string; calendarIds: string[] };
/** "mirror" also asks to write shoot-day events and to own the product's calendar. */
export type GoogleCalendarAccess = "read" | "mirror";
/** A connected Google account as the core stores it. */
export type GoogleCalendarAccount = {
  accountId: string;
  accountEmail: string;
  needsReauthorize: boolean;
  mirrorAccess: boolean;
};
/** The Google credentials every command that reaches the Calendar API carries. */
type GoogleCalendarCallArgs = { accountId: string; clientId: string; clientSecret: string };
/** An event of a Google calendar, shown beside the schedule. */
export type GoogleCalendarEvent = {
  id: string;
  accountId: string;
  calendarId: string;
  title: string;
  /** Google's own text: a date-time, or a date for all-day events. */
  start: string;
  /** For all-day events, the day after the last day. */
  end: string;
  allDay: boolean;
  htmlLink: string;
};
/** A calendar of a connected account's calendar list. */
export type GoogleCalendarListEntry = {
  id: string;
  summary: string;
  primary: boolean;
  backgroundColor: string | null;
  summaryOverride: string | null;
};
/** A shoot day mirrored as a Google event; start and end are dates when allDay, else date-times. */
export type GoogleCalendarShootDayEvent = {
  shootDayId: string;
  title: string;
  start: string;
  end: string;
  allDay: boolean;
};

/** An OAuth sign-in that left the application and has not come back yet. */
export type PendingOAuthEntry = {
  state: string;
  verifier: string;
  /** Milliseconds since the epoch. */
  expiresAt: number;
  linkedRetryCount?: number;
};

export type LogEventArgs = {
  level: "debug" | "info" | "warn" | "error";
  tag: string;
  message: string;
  meta?: unknown;
};

/** Whether the photographer's own (reference-imported) originals go to the Trash too. */
export type OriginalsPolicy = "keepOriginals" | "alsoTrashOriginals";

/** What became of one selected photo in a cleanup. */
export type PhotoOutcome =
  | { kind: "deleted"; bytes_recovered: number }
  | { kind: "keptOriginal"; bytes_recovered: number }
  | { kind: "sourceUnreachable"; path: string }
  | { kind: "protectedFixture"; path: string }
  | { kind: "publishedGallery"; path: string }
  | { kind: "trashFailed"; path: string; reason: string };

export type CleanupSummary = {
  totalRejected: number;
  manifestRowsDeleted: number;
  bytesRecovered: number;
  deletedCount: number;
  keptOriginalCount: number;
  sourceUnreachableCount: number;
  protectedFixtureCount: number;
  publishedSkippedCount: number;
  trashFailedCount: number;
  perPhoto: [string, PhotoOutcome][];
  seedDryRun: boolean;
};

export type EngagementStateKind = "collecting" | "finalizing" | "finalized";

/** How an engagement's last cull ended. */
export type CullOutcome =
  | { kind: "succeeded"; lowCoverageBucketStudentIds: string[] }
  | { kind: "failed"; reason: string }
  | { kind: "cancelled" }
  | { kind: "runtime_missing" }
  | { kind: "skipped_model_missing"; reason: string };

export type EngagementLifecycle = { state: EngagementStateKind; cullReviewedAt: string | null };

export type ConfiguredRootKind = "staging" | "editorOutbox" | "editorInbox";

export type SaveUrlResult = { status: "saved"; path: string } | { status: "cancelled" };

/** How far an engagement's verdicts have got; photos without a student take no part. */
export type CullProgressSnapshot = {
  status: "not_started" | "running" | "finished";
  completedBuckets: number;
  totalBuckets: number;
  kept: number;
  rejected: number;
  /** Photos left for review ("undecided"). */
  review: number;
};

/** A kept photo not yet published, with what presigning its upload needs. */
export type EligiblePublishPhoto = {
  photoId: string;
  sourcePath: string;
  sizeBytes: number;
  studentId: string | null;
  manualStudentOverride: boolean;
  filename: string;
  /** Base64 MD5 of the source file, 24 characters. */
  contentMd5: string;
};

/** A published photo whose edited JPEG changed since its upload. */
export type RepublishPhoto = {
  cloudPhotoId: string;
  photoId: string;
  sizeBytes: number;
  filename: string;
  contentMd5: string;
};

/** A published photo that left the publish set. */
export type UnpublishPhoto = { cloudPhotoId: string; photoId: string };

export type PublishedPhotoByCloudId = {
  cloudPhotoId: string;
  photoId: string;
  sourcePath: string;
  sizeBytes: number;
  filename: string;
};

export type PublishedPhotoAssignment = {
  cloudPhotoId: string;
  photoId: string;
  filename: string;
  studentId: string | null;
};

/** One upload of a batch: the local photo, its presigned PUT URL and the Content-MD5 it was signed for. */
export type PublishUploadEntry = { photoId: string; presignedUrl: string; contentMd5: string };

export type PublishGalleryResult = { succeeded: number; failed: number; failedIds: string[] };

export type GalleryPhotoIdEntry = { photoId: string; cloudPhotoId: string };

export type CloudStudentAssignment = { cloudPhotoId: string; studentId?: string | null };

export type InterruptedPublish = { engagementId: string; recoveryAttempts: number };

export type PublishResumeAttempt = { attempts: number; exhausted: boolean };

// Argument and result types per command. Argument types are type literals
// (not interfaces) so that they pass as the bridge's plain JSON objects.
export type CoreCommands = {
  cancel_upload: { args: { engagementId: string }; result: null };
  get_eligible_publish_photos: { args: { engagementId: string }; result: EligiblePublishPhoto[] };
  /** Progress arrives as "gallery-publish-progress" events; single failures are listed, not thrown. */
  publish_gallery_uploads: {
    args: { engagementId: string; uploads: PublishUploadEntry[] };
    result: PublishGalleryResult;
  };
  get_republish_photos: { args: { engagementId: string }; result: RepublishPhoto[] };
  get_unpublish_photos: { args: { engagementId: string }; result: UnpublishPhoto[] };
  get_photos_by_cloud_ids: {
    args: { engagementId: string; cloudPhotoIds: string[] };
    result: PublishedPhotoByCloudId[];
  };
  get_published_photo_assignments: { args: { engagementId: string }; result: PublishedPhotoAssignment[] };
  /** The number of photos whose student changed. */
  apply_cloud_student_assignments: {
    args: { engagementId: string; entries: CloudStudentAssignment[] };
    result: number;
  };
  get_engagement_gallery_id: { args: { engagementId: string }; result: string | null };
  set_engagement_gallery_id_command: { args: { engagementId: string; cloudGalleryId: string }; result: null };
  set_gallery_photo_ids: { args: { engagementId: string; entries: GalleryPhotoIdEntry[] }; result: null };
  clear_gallery_photo_ids: { args: { engagementId: string; entries: GalleryPhotoIdEntry[] }; result: null };
  mark_publish_started: { args: { engagementId: string; manual: boolean }; result: null };
  clear_publish_state: { args: { engagementId: string }; result: null };
  record_publish_resume_attempt: { args: { engagementId: string }; result: PublishResumeAttempt };
  list_interrupted_publishes: { args: NoArgs; result: InterruptedPublish[] };
  count_photos_by_camera_offset: { args: { engagementId: string }; result: CameraOffsetCounts };
  count_students_by_camera_offset: { args: { engagementId: string }; result: CameraOffsetCounts };
  count_unassigned_photos_by_camera_offset: { args: { engagementId: string }; result: CameraOffsetCounts };
  /** The number of photo rows removed; files stay on disk. */
  delete_uploads_for_camera_offset: { args: { engagementId: string; cameraOffsetId: string }; result: number };
  check_model_install_disk_space: { args: NoArgs; result: DiskSpaceReport };
  commit_finalize_engagement: { args: { engagementId: string }; result: null };
  /** Null at once; the cull runs in the background and ends with "cull-finished". */
  finalize_engagement: { args: { engagementId: string; profileName?: string | null }; result: null };
  get_engagement_cull_outcome: { args: { engagementId: string }; result: CullOutcome | null };
  get_engagement_lifecycle: { args: { engagementId: string }; result: EngagementLifecycle };
  get_engagement_state: { args: { engagementId: string }; result: EngagementStateKind };
  mark_cull_reviewed: { args: { engagementId: string }; result: null };
  reset_cull_state: { args: { engagementId: string }; result: null };
  retry_cull: { args: { engagementId: string }; result: null };
  delete_rejected_photos: { args: { engagementId: string; policy: OriginalsPolicy }; result: CleanupSummary };
  delete_editor_rejected_photos: { args: { engagementId: string; policy: OriginalsPolicy }; result: CleanupSummary };
  edit_bridge_stop_inbox_watcher: { args: NoArgs; result: null };
  /** Starts watching the editor's inbox, replacing a watcher already running. */
  edit_bridge_start_inbox_watcher: { args: { editorInboxRoot: string }; result: null };
  /** The number of kept photos sent to the editor's outbox. */
  edit_bridge_send_session: {
    args: { engagementId: string; editorOutboxRoot: string; exportNames: Record<string, string> };
    result: number;
  };
  /** The number of already exported kept photos sent again. */
  edit_bridge_resend_session: {
    args: { engagementId: string; editorOutboxRoot: string; exportNames: Record<string, string> };
    result: number;
  };
  get_default_edit_bridge_roots: { args: NoArgs; result: EditBridgeRoots };
  get_lightroom_plugin_status: { args: NoArgs; result: LightroomPluginStatus };
  install_lightroom_plugin: { args: NoArgs; result: LightroomPluginStatus };
  reveal_lightroom_plugin: { args: NoArgs; result: null };
  /** Null when the root is refused or no readable heartbeat is there. */
  read_editor_heartbeat: { args: { outboxRoot: string }; result: EditorHeartbeat | null };
  is_lightroom_running: { args: NoArgs; result: boolean };
  launch_lightroom: { args: NoArgs; result: null };
  sync_edit_bridge_config: {
    args: {
      outboxRoot: string;
      inboxRoot: string;
      engagements: { id: string; name: string }[];
      photographerId?: string | null;
    };
    result: null;
  };
  /** The path of "lumenfold-logs.zip" on the desktop. */
  export_logs: { args: NoArgs; result: string };
  estimate_import_footprint: {
    args: { mode: IngestMode; photoCount: number; sourceBytesSum: number; stagingRoot?: string | null };
    result: ImportFootprintEstimate;
  };
  /** Null when the engagement has no manifest yet. */
  get_cull_progress: { args: { engagementId: string }; result: CullProgressSnapshot | null };
  get_default_staging_root: { args: NoArgs; result: string };
  ingest_from_sd_card: {
    args: {
      engagementId: string;
      sourcePath: string;
      stagingRoot: string;
      authToken: string;
      cameraOffsetId?: string | null;
    };
    result: IngestResult;
  };
  ingest_reference: {
    args: { engagementId: string; sourcePath: string; cameraOffsetId?: string | null };
    result: IngestResult;
  };
  list_camera_offset_statuses: { args: { engagementId: string }; result: Record<string, CameraOffsetStatus> };
  /** True when the model's file is in the models folder and matches its pinned digest. */
  is_model_installed: { args: { modelId: string }; result: boolean };
  list_session_photos: { args: { engagementId: string }; result: PhotoRow[] };
  mark_camera_used_for_engagement: { args: { engagementId: string; cameraOffsetId: string }; result: null };
  /** The photographer's own verdict; kept demotes the other keepers of the photo's student and burst. */
  override_pick: { args: { engagementId: string; photoId: string; decision: CullDecision }; result: null };
  /** Base64 of a JPEG at most 2000 pixels on its longer side. */
  prepare_calibration_jpg: { args: { path: string }; result: string };
  /** The keeper becomes rejected and the sibling kept. */
  promote_burst_sibling: { args: { engagementId: string; keeperId: string; siblingId: string }; result: null };
  read_calibration_photo_metadata: { args: { path: string }; result: CalibrationPhotoMetadata };
  rebucket_photo: { args: { engagementId: string; photoId: string; studentId?: string | null }; result: null };
  refresh_engagement_metadata: { args: { engagementId: string }; result: BucketingSummary };
  refresh_session_windows: {
    args: { engagementId: string; authHeaders: Record<string, string> };
    result: BucketingSummary;
  };
  scan_directory: { args: { path: string }; result: ScanDirectoryResult };
  skip_camera_for_engagement: { args: { engagementId: string; cameraOffsetId: string }; result: null };
  get_google_calendar_mirror_enabled: { args: NoArgs; result: boolean };
  google_calendar_accounts: { args: NoArgs; result: GoogleCalendarAccount[] };
  /** Opens Google's consent page in the browser and waits for its redirect. */
  google_calendar_connect: {
    args: { clientId: string; clientSecret: string; access: GoogleCalendarAccess; loginHint?: string | null };
    result: GoogleCalendarAccount;
  };
  google_calendar_disconnect: { args: { accountId: string }; result: null };
  google_calendar_list_events: {
    args: GoogleCalendarCallArgs & { calendarIds: string[]; timeMin: string; timeMax: string };
    result: GoogleCalendarEvent[];
  };
  google_calendar_list_calendars: { args: GoogleCalendarCallArgs; result: GoogleCalendarListEntry[] };
  google_calendar_list_writable_calendars: { args: GoogleCalendarCallArgs; result: GoogleCalendarListEntry[] };
  /** Resolves with the Google event id, derived from the shoot day's id. */
  google_calendar_upsert_shoot_day_event: {
    args: GoogleCalendarCallArgs & { calendarId: string; event: GoogleCalendarShootDayEvent };
    result: string;
  };
  google_calendar_delete_shoot_day_event: {
    args: GoogleCalendarCallArgs & { calendarId: string; shootDayId: string };
    result: null;
  };
  /** Reuses a writable calendar named after the product, or creates one. */
  google_calendar_create_lumenfold_calendar: { args: GoogleCalendarCallArgs; result: GoogleCalendarListEntry };
  get_google_calendar_mirror_target: { args: NoArgs; result: GoogleCalendarRef | null };
  get_google_calendar_selections: { args: NoArgs; result: GoogleCalendarAccountSelection[] };
  get_staging_root_override: { args: NoArgs; result: string | null };
  log_event: { args: { args: LogEventArgs }; result: null };
  open_folder: { args: { path: string }; result: null };
  pending_oauth_count: { args: NoArgs; result: number };
  pending_oauth_take: { args: { state: string }; result: PendingOAuthEntry | null };
  pending_oauth_write: { args: { entry: PendingOAuthEntry }; result: null };
  /** Null when the dialog was cancelled. */
  pick_configured_root: { args: { kind: ConfiguredRootKind; title?: string | null }; result: string | null };
  pick_files: { args: { title: string; extensions: string[] }; result: string[] | null };
  pick_folder: { args: { title?: string | null }; result: string | null };
  save_text_to_disk: {
    args: { contents: string; suggestedFilename: string; extension: string };
    result: SaveUrlResult;
  };
  save_url_to_disk: { args: { url: string; suggestedFilename: string }; result: SaveUrlResult };
  set_google_calendar_mirror_enabled: { args: { enabled: boolean }; result: null };
  set_google_calendar_mirror_target: { args: { target?: GoogleCalendarRef | null }; result: null };
  set_google_calendar_selection: { args: { accountId: string; calendarIds: string[] }; result: null };
  set_staging_root_override: { args: { path?: string | null }; result: null };
  /** Null once installed; progress arrives as "model-download-progress" events. */
  start_model_install: { args: { modelId: string; downloadUrl: string }; result: null };
  /** Null when the previous run ended cleanly, or when the report was taken already. */
  take_unclean_exit_report: { args: NoArgs; result: UncleanExitReport | null };
  unassign_photos: { args: { engagementId: string; photoIds: string[] }; result: null };
};

export type CoreCommandName = keyof CoreCommands;
export type CoreCommandArgs<N extends CoreCommandName> = CoreCommands[N]["args"];
export type CoreCommandResult<N extends CoreCommandName> = CoreCommands[N]["result"];

/** Each command's argument keys in the order the core declares them. */
export const CORE_COMMAND_ARG_KEYS = {
  cancel_upload: ["engagementId"],
  get_eligible_publish_photos: ["engagementId"],
  publish_gallery_uploads: ["engagementId", "uploads"],
  get_republish_photos: ["engagementId"],
  get_unpublish_photos: ["engagementId"],
  get_photos_by_cloud_ids: ["engagementId", "cloudPhotoIds"],
  get_published_photo_assignments: ["engagementId"],
  apply_cloud_student_assignments: ["engagementId", "entries"],
  get_engagement_gallery_id: ["engagementId"],
  set_engagement_gallery_id_command: ["engagementId", "cloudGalleryId"],
  set_gallery_photo_ids: ["engagementId", "entries"],
  clear_gallery_photo_ids: ["engagementId", "entries"],
  mark_publish_started: ["engagementId", "manual"],
  clear_publish_state: ["engagementId"],
  record_publish_resume_attempt: ["engagementId"],
  list_interrupted_publishes: [],
  count_photos_by_camera_offset: ["engagementId"],
  count_students_by_camera_offset: ["engagementId"],
  count_unassigned_photos_by_camera_offset: ["engagementId"],
  delete_uploads_for_camera_offset: ["engagementId", "cameraOffsetId"],
  check_model_install_disk_space: [],
  commit_finalize_engagement: ["engagementId"],
  finalize_engagement: ["engagementId", "profileName"],
  get_engagement_cull_outcome: ["engagementId"],
  get_engagement_lifecycle: ["engagementId"],
  get_engagement_state: ["engagementId"],
  mark_cull_reviewed: ["engagementId"],
  reset_cull_state: ["engagementId"],
  retry_cull: ["engagementId"],
  delete_rejected_photos: ["engagementId", "policy"],
  delete_editor_rejected_photos: ["engagementId", "policy"],
  edit_bridge_stop_inbox_watcher: [],
  edit_bridge_start_inbox_watcher: ["editorInboxRoot"],
  edit_bridge_send_session: ["engagementId", "editorOutboxRoot", "exportNames"],
  edit_bridge_resend_session: ["engagementId", "editorOutboxRoot", "exportNames"],
  get_default_edit_bridge_roots: [],
  get_lightroom_plugin_status: [],
  install_lightroom_plugin: [],
  reveal_lightroom_plugin: [],
  read_editor_heartbeat: ["outboxRoot"],
  is_lightroom_running: [],
  launch_lightroom: [],
  sync_edit_bridge_config: ["outboxRoot", "inboxRoot", "engagements", "photographerId"],
  export_logs: [],
  estimate_import_footprint: ["mode", "photoCount", "sourceBytesSum", "stagingRoot"],
  get_cull_progress: ["engagementId"],
  get_default_staging_root: [],
  ingest_from_sd_card: ["engagementId", "sourcePath", "stagingRoot", "authToken", "cameraOffsetId"],
  ingest_reference: ["engagementId", "sourcePath", "cameraOffsetId"],
  list_camera_offset_statuses: ["engagementId"],
  is_model_installed: ["modelId"],
  list_session_photos: ["engagementId"],
  mark_camera_used_for_engagement: ["engagementId", "cameraOffsetId"],
  override_pick: ["engagementId", "photoId", "decision"],
  prepare_calibration_jpg: ["path"],
  promote_burst_sibling: ["engagementId", "keeperId", "siblingId"],
  read_calibration_photo_metadata: ["path"],
  rebucket_photo: ["engagementId", "photoId", "studentId"],
  refresh_engagement_metadata: ["engagementId"],
  refresh_session_windows: ["engagementId", "authHeaders"],
  scan_directory: ["path"],
  skip_camera_for_engagement: ["engagementId", "cameraOffsetId"],
  get_google_calendar_mirror_enabled: [],
  google_calendar_accounts: [],
  google_calendar_connect: ["clientId", "clientSecret", "access", "loginHint"],
  google_calendar_disconnect: ["accountId"],
  google_calendar_list_events: ["accountId", "clientId", "clientSecret", "calendarIds", "timeMin", "timeMax"],
  google_calendar_list_calendars: ["accountId", "clientId", "clientSecret"],
  google_calendar_list_writable_calendars: ["accountId", "clientId", "clientSecret"],
  google_calendar_upsert_shoot_day_event: ["accountId", "clientId", "clientSecret", "calendarId", "event"],
  google_calendar_delete_shoot_day_event: ["accountId", "clientId", "clientSecret", "calendarId", "shootDayId"],
  google_calendar_create_lumenfold_calendar: ["accountId", "clientId", "clientSecret"],
  get_google_calendar_mirror_target: [],
  get_google_calendar_selections: [],
  get_staging_root_override: [],
  log_event: ["args"],
  open_folder: ["path"],
  pending_oauth_count: [],
  pending_oauth_take: ["state"],
  pending_oauth_write: ["entry"],
  pick_configured_root: ["kind", "title"],
  pick_files: ["title", "extensions"],
  pick_folder: ["title"],
  save_text_to_disk: ["contents", "suggestedFilename", "extension"],
  save_url_to_disk: ["url", "suggestedFilename"],
  set_google_calendar_mirror_enabled: ["enabled"],
  set_google_calendar_mirror_target: ["target"],
  set_google_calendar_selection: ["accountId", "calendarIds"],
  set_staging_root_override: ["path"],
  start_model_install: ["modelId", "downloadUrl"],
  take_unclean_exit_report: [],
  unassign_photos: ["engagementId", "photoIds"],
} as const satisfies { readonly [N in CoreCommandName]: readonly (keyof CoreCommandArgs<N>)[] };

// The key lists may name no argument the types lack (checked above) and must
// name every one they have (checked here): a compile error names the
// argument left out.
type UnlistedArgs = {
  [N in CoreCommandName]: Exclude<keyof CoreCommandArgs<N>, (typeof CORE_COMMAND_ARG_KEYS)[N][number]>;
}[CoreCommandName];
true satisfies [UnlistedArgs] extends [never] ? true : UnlistedArgs;

type ArgsParameter<N extends CoreCommandName> = [keyof CoreCommandArgs<N>] extends [never]
  ? []
  : [args: CoreCommandArgs<N>];

/**
 * Calls a core command. Rejects with `CommandBridgeError` carrying the core's
 * error code, or with the platform's error outside the shell.
 */
export function invokeCore<N extends CoreCommandName>(
  name: N,
  ...args: ArgsParameter<N>
): Promise<CoreCommandResult<N>> {
  return invokeCommand<CoreCommandResult<N>>(name, args[0] as Record<string, unknown> | undefined);
}
