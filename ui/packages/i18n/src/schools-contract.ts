// The "schools" namespace's key set: the schools list, the school form and
// the school page with its staff, agreement manager, archive and removal.
// Like the engagements table, a table may hold only these keys and a key
// group it holds must be whole.
import { buildContract, type GroupsByScreen, type KeysByParent, type NamespaceContract } from "./engagements-contract";

const KEYS_BY_PARENT: KeysByParent = [
  [["archive"], "menuItem title body retentionNote confirmButton cancelButton successToast"],
  [["archive.error"], "generic"],
  [["create"], "title success error"],
  [["dangerZone"], "title"],
  [["dangerZone.description"], "remove archive blocked"],
  [["detail"], "archivedBanner archivedBadge schedulePictureDay edit save saveError"],
  [["dpa.chip"], "expired awaitingSignature expiresOn noSignedDpa"],
  [
    ["dpaManager"],
    "title description learnMoreLink viewTemplateLink opensInNewTab startCta loading error empty validUntil inactiveOn signedBadge inactiveBadgeExpired inactiveBadgeSuperseded viewSigned downloadError downloadSuccess invalidateCta",
  ],
  [["dpaManager.invalidateDialog"], "title body note confirm cancel success error"],
  [["dpaManager.menu"], "openLabel download"],
  [["dpaManager.pending"], "awaitingSignature badge invitedSigners resendCta resendSuccess resendError removeCta"],
  [["dpaManager.prerequisitesDialog"], "helperHint cancel"],
  [
    ["dpaManager.prerequisitesDialog.businessProfile", "dpaManager.prerequisitesDialog.signatureNotAdopted", "dpaManager.prerequisitesDialog.signatureStale"],
    "title body cta",
  ],
  [["dpaManager.removeDialog"], "title body note confirm cancel success referencedError error"],
  [
    ["dpaManager.startDialog"],
    "title schoolDetailsLabel verifyHint signersLabel noSigners profileIncomplete signatureNotAdopted signatureStale perDpaConsentBody perDpaConsentCheckbox submit cancel success error",
  ],
  [["dpaManager.viewDialog"], "title close loading loadingError documentUnavailable documentFrameTitle"],
  [
    ["form"],
    "name nameSearchPlaceholder nameSearchHint nameSearchNoMatches nameSearchManualEntry nameSearchUnavailable address firstName lastName title email phone optional addContact addContactTitle editContactTitle editContactLabel copyEmailLabel removeContactLabel removeContactTitle removeContactConfirm removeContactButton contactSave contactCancel firstNameRequired lastNameRequired invalidEmail duplicateEmail phoneMin portalAccessNotice canSignDpaLabel canSignDpaHelper canSignDpaChipLabel canSignDpaChipTooltip submit cancel",
  ],
  [["form.deleteDisabled"], "lastContact lastSigner"],
  [["form.validation"], "unsupportedRegionTitle unsupportedRegionBody unsupportedRegionContactCta"],
  [["list"], "empty addButton emailCopied searchPlaceholder noMatches archivedToggleAriaLabel archivedToggleActive archivedToggleArchived archivedEmpty"],
  [["remove"], "menuItem title warningIntro continueButton cancelButton confirmTitle confirmAlert typePrompt typeLabel confirmButton successToast"],
  [["remove.error"], "generic"],
  [["sections"], "information staff restore"],
  [["unarchive"], "button successToast"],
  [["unarchive.error"], "generic"],
];

const GROUPS_BY_SCREEN: GroupsByScreen = [
  ["schools list", ["list", "dpa.chip"]],
  ["school form", ["create", "form.validation"]],
  [
    "school page",
    [
      "form",
      "form.deleteDisabled",
      "detail",
      "sections",
      "dpaManager",
      "dpaManager.invalidateDialog",
      "dpaManager.menu",
      "dpaManager.pending",
      "dpaManager.prerequisitesDialog",
      "dpaManager.removeDialog",
      "dpaManager.startDialog",
      "dpaManager.viewDialog",
      "archive",
      "remove",
      "unarchive",
      "dangerZone",
    ],
  ],
];

export const schoolsContract: NamespaceContract = buildContract(KEYS_BY_PARENT, GROUPS_BY_SCREEN);
