// The "engagements" namespace's key set: the texts of the engagement screens
// (scheduling, the engagement page, shoot days, import and calibration, the
// gallery with culling, review, editing and publishing, delivery batches).
// A table may hold only these keys, and a key group it holds must be whole:
// each screen writes its groups in the three languages at once.

/**
 * Key names under each parent path; "+" after a name marks a plural text,
 * a pair of keys ending in "_one" and "_other".
 */
const KEYS_BY_PARENT: ReadonlyArray<readonly [readonly string[], string]> = [
  [["approveDialog.sellGate"], "pendingVerification notConnected goToPayouts statusError"],
  [["cameras"], "notUsedChip notInGalleryChip"],
  [["conflicts"], "regionLabel intro loading loadError studentFallback classroom signedAt signedBy keepBoth cancelThis"],
  [["create"], "title success successNoSchool overlapError genericError confirmTitle confirmBody+ confirmSentToSingular confirmSentToPlural confirmSubmit"],
  [["create.staffRequiredBlocker"], "title body goToSchool cancel toast"],
  [["create.dpaRequiredBlocker"], "title body goToSchool cancel toast"],
  [["cullPreflight"], "title body importNow skip notUsedLabel cancel startCull"],
  [["dangerZone"], "title description"],
  [["deliveringPanel"], "title orderDeadline deadlineNotSet"],
  [["deliveryBatch"], "title description empty history batchHeading orders+ closesAt shippingQuote noQuote quoteAmount youPayShipping refreshQuote refreshError sendNow sendNowAmount sendNowHelp sendNeedsQuote sendConfirmTitle sendConfirmBody sendAndPay priceChanged confirmAgain sent actionError cancel heldShippingAboveQuote heldOther confirmShipping confirmShippingTitle confirmShippingBody confirmShippingDone failed noStudioAddress addStudioAddress markReceived markReceivedDone markReceivedError receivedWaiting+ tracking shippedOn carrierUnknown"],
  [["deliveryBatch.recovery"], "recovered owed carried"],
  [["deliveryBatch.status"], "open closing building polling pricing committing uncommitting submitting submitted shipped received held failed split"],
  [["deliveryBatch.packingList"], "title show hide print loadError empty classroom student product quantity handOut ready refundedDoNotHandOut erasedRecord noClassroom printError"],
  [["dpaExpiredBanner"], "title body"],
  [["form"], "schoolSearchLabel schoolSearchNoMatches selectSchool requiresSignedDpa goToSchool selectSchoolAriaLabel goToSchoolAriaLabel backToSchoolStepAriaLabel scheduleLabel scheduleHelp manageDates draftStatus editDraftDates draftSaveHint endsNextDay draftHelp addPictureDayDates externalEventsLegend externalEventsFailed externalEventsFailedAccounts autoSaveHint done removePictureDayDate kindPictureDay kindMakeup bookedBlock toggleKind lockedHasPhotos lockedInProgress lockedHasPhotosTooltip lockedInProgressTooltip fulfillmentLabel createNewSchool submit+ submitNoDates cancel"],
  [["form.noSchools"], "title body cta"],
  [["form.blocked.noContact", "form.blocked.noSigner", "form.blocked.notSent", "form.blocked.awaiting", "form.blocked.generic"], "title body cta"],
  [["form.blocked.expired"], "title body bodyNoDate cta"],
  [["form.blocked"], "unblockedToast"],
  [["form.errors"], "shootDayLocked"],
  [["fulfillment"], "delivery dropshipping tooltip lockedAfterDelivery saveLockedError"],
  [["gallery"], "heading"],
  [["gallery.section"], "cta gradeHeading offRosterStudent unmatchedHeading"],
  [["gallery.sidebar"], "ariaLabel"],
  [["gallery.breadcrumb"], "ariaLabel engagementFallback"],
  [["gallery.filters"], "dayLabel cameraLabel allDays allCameras makeupDayChip filtersButton clearAll noFiltersAvailable"],
  [["gallery.buckets"], "unassignedHeading"],
  [["gallery.cullingReadiness.empty"], "body cta"],
  [["gallery.cullingReadiness"], "start"],
  [["gallery.culled"], "finalizeConfirmBody+ finalizeRejectedConfirmBody+ publishCta publishNeedsAttention publishOffRosterTitle publishOffRosterBody+ publishOffRosterFiles publishOffRosterMore+ publishOffRosterUnassign publishOffRosterUnassigning publishOffRosterUnassignError publishAttributionTitle publishAttributionBody+ publishAttributionLine publishAttributionNoStudent publishAttributionOffRoster publishAttributionMore+ publishAttributionApply publishAttributionApplying publishAttributionApplyError publishAttributionListLabel publishAttributionRosterLoading publishAttributionRosterError publishConfirmTitle publishConfirmBody publishConfirmFulfillmentDropshipping publishConfirmFulfillmentDelivery publishConfirmNoStudent+ publishConfirmCancel publishConfirmConfirm publishProgress publishResumeManual publishOfflineHint publishInterruptedOfflineHint publishSkippedAlert+ publishProcessingTimeout publishProcessingFailedRetry+ publishProcessingFailedSupport+ publishFailedAlert+"],
  [["gallery.culled.delivered"], "title+ noticeTitle noStudent+ lateMatch+ support fileWithId"],
  [["gallery.culled.editorSetup"], "cta hint"],
  [["gallery.publish"], "globalProgress globalProgressPct globalProgressProcessing globalProgressFinalizing globalError globalPaused"],
  [["gallery.editing"], "start preparing progress lrcClosed pluginInactive setUpPlugin openLightroom resend recheck"],
  [["gallery.cull"], "finishCull finishCullGated+ finishCullError"],
  [["gallery.cull.processing"], "title"],
  [["gallery.cull.footer"], "selected rejected review"],
  [["gallery.cull.footer.lane"], "selected nonSelected needsReview"],
  [["gallery.cull.stacks"], "title unknownStudent nonSelected openStackAria openNonSelectedFolderAria needsReview needsReviewBurstAria siblings addToSelection removeFromSelection needsReviewKeepButton needsReviewRejectButton lowCoverage+"],
  [["gallery.cull.stacks.nonSelectedBurst"], "empty unbucketed"],
  [["gallery.cull.warnings"], "daysWithoutCalibration+ daysWithoutImports+ camerasNotCalibrated+ camerasWithNoImports+"],
  [["gallery.cull.startCulling"], "starting"],
  [["gallery.cull.startCulling.confirm"], "title body cancel confirm"],
  [["gallery.cull.progress"], "preparing fallback ariaLabel statProcessed statKept statRejected statReview processedValue"],
  [["gallery.cull.progress.phase"], "face_stack scoring policy writing"],
  [["gallery.cull.outcome"], "skippedModelMissing failed runtimeMissing cancelled retry resetToCollecting"],
  [["gallery.diagnostics"], "title unknownShootDay"],
  [["gallery.diagnostics.cameras"], "heading empty columnDescription columnSerial columnShootDay columnCalibration pendingChip calibratedChip uncalibratedChip offsetMs"],
  [["gallery.states"], "loading loadError emptyForFilter"],
  [["gallery.thumbnail"], "altWithCapture loadError rejectedInEditor processing stalled"],
  [["gallery.lightbox"], "ariaLabel close previous next imageAlt loadError counter engagementId photoId copyIds copyIdsDone copyIdsFailed"],
  [["gallerySection"], "title empty"],
  [["gallerySection.stats"], "photos students studentsOfRoster studentsCount+ status orders ordersValue+"],
  [["gallerySection.status"], "notPublished processing delivered closesOn closed"],
  [["ingest"], "title"],
  [["ingest.wizard"], "back continue loadError"],
  [["ingest.wizard.source"], "heading dialogTitle importTitle importHint folderHint formatsHint staysLocalHint changeFolder scanning scanSummary+ scanFiles+ scanEmpty"],
  [["ingest.wizard.importMode"], "heading recommended advanced start"],
  [["ingest.wizard.importMode.copy", "ingest.wizard.importMode.reference"], "title body"],
  [["ingest.wizard.diskSpace"], "checking probeFailed headline stagingLine appDataLine tightHint freeUp"],
  [["ingest.wizard.organizing"], "heading"],
  [["ingest.wizard.cameras"], "heading awaitingHeading calibratedHeading"],
  [["ingest.wizard.cameras.state"], "awaitingJpeg readyToImport notUsed photosWithStudents photosWithUnassigned photosAllUnassigned"],
  [["ingest.wizard.cameras.actions"], "addCalibrationImage importPhotos addMorePhotos removeImports markAsUsed openCardMenu viewInGallery"],
  [["ingest.wizard.cameras.errors"], "wrongCamera decoding"],
  [["ingest.wizard.cameras.removeImports"], "title body cta"],
  [["ingest.wizard.cameras.import"], "missingFolder"],
  [["ingest.wizard.cameras.manual"], "title choosePhoto noPhoto modeTypedCode modeCameraClock codeLabel codeHelper cameraClockWarning codeMismatch submit cancel enterCodeInstead fallbackHint cameraAlreadyCalibrated metadataMissing methodLabel"],
  [["ingest.wizard.calibration"], "noPendingRows loadError"],
  [["ingest.wizard.calibration.error"], "qrNotFound qrPayloadInvalid exifMissing exifSerialMissing exifTimestampMissing imageDecodeError bodyTooLarge unauthenticated forbidden engagementNotFound network noResponse serviceUnavailable unexpectedResponse unknown"],
  [["ingest.rawImport"], "ingesting matching ingestProgressLabel cancelIngest ingestError stagingFolderMissing"],
  [["ingest.rawImport.summary"], "heading processed+ skippedDuplicates+ failed+ failedHint matched+ unassigned+ unassignedHint"],
  [["ingest.settings"], "outboxRootLabel outboxRootHelp inboxRootLabel inboxRootHelp pickOutboxRoot pickInboxRoot pickOutboxRootAria pickInboxRootAria editorLabel loadError"],
  [["ingest.settings.editor"], "lightroom_classic capture_one on1_photo_raw other none"],
  [["ingest.bridgeControls"], "sending sendError"],
  [["list"], "title empty createButton viewCalendar linkCopied unknownSchool searchPlaceholder noMatch"],
  [["localManifest.unreadable"], "title body"],
  [["notifications"], "failedAlert resend resendSuccess"],
  [["pictureDayCard"], "awaitingPictureDay galleryReady viewDay awaitingSchool confirmedBySchool changesRequested schoolNote editRevertsHint"],
  [["pictureDayDates"], "title minPictureDayDatesError makeupBeforePictureDayError allPicturesDaysInPastError pictureDayInPastError"],
  [["preferences"], "title"],
  [["remove"], "menuItem title warningIntro warningEnrollments+ warningDpa continueButton cancelButton confirmTitle confirmAlert typePrompt typeLabel confirmButton successToast"],
  [["remove.error"], "generic"],
  [["remove.blocked"], "title contactHint contactButton closeButton"],
  [["remove.blocked.reason"], "processing delivering complete"],
  [["removedNotice"], "body"],
  [["schoolOutreach"], "title tableAriaLabel nextReminder noFurtherReminders noContacts nothingSentYet neverReceived nudge nudgeSuccess nudgeCooldownToast"],
  [["schoolOutreach.nudgeBlocked"], "noSendsYet inFlight cooldown"],
  [["schoolOutreach.column"], "contact lastEmail status sendCount action"],
  [["schoolOutreach.status"], "queued sending sent delivered bounced failed"],
  [["schoolOutreach.template"], "schoolAdminInvite rosterReminder enrollmentProgress photoDayReminder galleryDelivered fundraisingUpdate preDeletionNotice other"],
  [["sessions"], "makeupDayLabel notFound backToEngagement"],
  [["sessions.status"], "pending importing complete errored funnelPartial funnelReady"],
  [["sessions.cta"], "pending"],
  [["status"], "dates_confirmed dates_awaiting_school dates_changes_requested roster_pending enrollment_open photo_day processing delivering complete rosterOpensIn+"],
  [["whatsNext"], "dates_confirmed+ dates_awaiting_school dates_changes_requested roster_pending+ roster_overdue roster_missed enrollment_open_scheduled+ picture_day_today picture_day_tomorrow enrollment_open_live+ picture_day_in_progress photo_day photo_day_next_today photo_day_next_tomorrow photo_day_next+ processing delivering+ delivering_today delivering_tomorrow delivering_no_deadline"],];

/**
 * The key groups, each shown by one screen. A key belongs to the group with
 * the longest path that is the key itself or a parent of it ("ingest" holds
 * what the longer "ingest.…" groups do not).
 */
const GROUPS_BY_SCREEN: ReadonlyArray<readonly [string, readonly string[]]> = [
  ["shoot-day import", ["ingest", "sessions.makeupDayLabel", "sessions.notFound", "sessions.backToEngagement"]],
  ["camera calibration and bodies", ["ingest.wizard.cameras", "ingest.wizard.calibration", "cameras", "gallery.diagnostics"]],
  ["gallery review", ["gallery.cull", "gallery.cullingReadiness", "cullPreflight"]],
  [
    "photo grid",
    [
      "gallery.section",
      "gallery.sidebar",
      "gallery.breadcrumb",
      "gallery.filters",
      "gallery.buckets",
      "gallery.states",
      "gallery.thumbnail",
      "gallery.lightbox",
      "gallery.heading",
      "localManifest",
      "removedNotice",
    ],
  ],
  ["gallery publish", ["gallery.culled", "gallery.publish", "approveDialog"]],
  ["edit bridge panel", ["gallery.editing", "ingest.settings", "ingest.bridgeControls"]],
  ["scheduling", ["list", "create", "form", "pictureDayDates", "status", "whatsNext"]],
  [
    "engagement page",
    [
      "conflicts",
      "dangerZone",
      "remove",
      "deliveringPanel",
      "dpaExpiredBanner",
      "fulfillment",
      "gallerySection",
      "notifications",
      "pictureDayCard",
      "preferences",
      "schoolOutreach",
      "sessions.status",
      "sessions.cta",
    ],
  ],
  ["delivery batches", ["deliveryBatch"]],
];

export interface KeyGroup {
  /** The group's path, as the screens' table names it. */
  path: string;
  screen: string;
  keys: readonly string[];
}

export interface NamespaceContract {
  keys: ReadonlySet<string>;
  /** Keys that are one half of a plural pair. */
  pluralKeys: ReadonlySet<string>;
  groups: readonly KeyGroup[];
  /** The group a key of the contract belongs to. */
  groupOf: (key: string) => KeyGroup | undefined;
}

export type KeysByParent = ReadonlyArray<readonly [readonly string[], string]>;
export type GroupsByScreen = ReadonlyArray<readonly [string, readonly string[]]>;

/** A namespace's contract from its key names by parent path and its groups by screen. */
export function buildContract(keysByParent: KeysByParent = KEYS_BY_PARENT, groupsByScreen: GroupsByScreen = GROUPS_BY_SCREEN): NamespaceContract {
  const keys: string[] = [];
  const pluralKeys = new Set<string>();
  for (const [parents, names] of keysByParent) {
    for (const parent of parents) {
      for (const name of names.split(" ")) {
        if (name.endsWith("+")) {
          const base = `${parent}.${name.slice(0, -1)}`;
          keys.push(`${base}_one`, `${base}_other`);
          pluralKeys.add(`${base}_one`).add(`${base}_other`);
        } else {
          keys.push(`${parent}.${name}`);
        }
      }
    }
  }
  const paths = groupsByScreen.flatMap(([screen, groupPaths]) => groupPaths.map((path) => ({ path, screen })));
  const pathOf = (key: string) =>
    paths
      .filter(({ path }) => key === path || key.startsWith(`${path}.`))
      .reduce<(typeof paths)[number] | undefined>((best, candidate) => (best === undefined || candidate.path.length > best.path.length ? candidate : best), undefined);
  const members = new Map<string, string[]>();
  for (const key of keys) {
    const found = pathOf(key);
    if (found !== undefined) members.set(found.path, [...(members.get(found.path) ?? []), key]);
  }
  const groups = paths.map(({ path, screen }) => ({ path, screen, keys: members.get(path) ?? [] }));
  const byPath = new Map(groups.map((group) => [group.path, group]));
  return {
    keys: new Set(keys),
    pluralKeys,
    groups,
    groupOf: (key) => {
      const found = pathOf(key);
      return found === undefined ? undefined : byPath.get(found.path);
    },
  };
}

export const engagementsContract: NamespaceContract = buildContract();
