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

/** What is known of a previous run that did not end cleanly. */
export type UncleanExitReport = { previousAppVersion?: string };

/** The volume of the application data folder and whether the models fit on it. */
export type DiskSpaceReport = { mount: string; requiredBytes: number; availableBytes: number; ok: boolean };

type NoArgs = Record<never, never>;

// Argument and result types per command. Argument types are type literals
// (not interfaces) so that they pass as the bridge's plain JSON objects.
export type CoreCommands = {
  cancel_upload: { args: { engagementId: string }; result: null };
  check_model_install_disk_space: { args: NoArgs; result: DiskSpaceReport };
  edit_bridge_stop_inbox_watcher: { args: NoArgs; result: null };
  get_default_staging_root: { args: NoArgs; result: string };
  /** True when the model's file is in the models folder and matches its pinned digest. */
  is_model_installed: { args: { modelId: string }; result: boolean };
  list_session_photos: { args: { engagementId: string }; result: PhotoRow[] };
  scan_directory: { args: { path: string }; result: ScanDirectoryResult };
  /** Null once installed; progress arrives as "model-download-progress" events. */
  start_model_install: { args: { modelId: string; downloadUrl: string }; result: null };
  /** Null when the previous run ended cleanly, or when the report was taken already. */
  take_unclean_exit_report: { args: NoArgs; result: UncleanExitReport | null };
};

export type CoreCommandName = keyof CoreCommands;
export type CoreCommandArgs<N extends CoreCommandName> = CoreCommands[N]["args"];
export type CoreCommandResult<N extends CoreCommandName> = CoreCommands[N]["result"];

/** Each command's argument keys in the order the core declares them. */
export const CORE_COMMAND_ARG_KEYS = {
  cancel_upload: ["engagementId"],
  check_model_install_disk_space: [],
  edit_bridge_stop_inbox_watcher: [],
  get_default_staging_root: [],
  is_model_installed: ["modelId"],
  list_session_photos: ["engagementId"],
  scan_directory: ["path"],
  start_model_install: ["modelId", "downloadUrl"],
  take_unclean_exit_report: [],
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
