export { blue, gold, red, sage, stone, white } from "./theme/colors";
export { designTokens, elevation, motion, radius, stacking, type DesignTokens, type Mode } from "./theme/tokens";
export {
  darkTheme,
  emphasisColor,
  fontStacks,
  legalHeadingStyle,
  lightTheme,
  tintBackground,
  tintBorder,
  TILE_RADIUS,
  tesselVariables,
  visuallyHidden,
  type PaletteColorName,
} from "./theme/themes";
export {
  readThemeMode,
  resetThemeModeForTests,
  resolveThemeMode,
  setThemeMode,
  THEME_MODE_KEY,
  useThemeMode,
  type ThemeMode,
} from "./theme/appearance";
export { centsToInput, formatCents, parseMoneyInput, sanitizeDecimalInput } from "./helpers/money";
export { daysBetweenInZone, defaultTimeZone, formatShortDate, isValidTimeZone } from "./helpers/dates";
export { readValidatedStorage } from "./helpers/storage";
export { isValidWebsite, normalizeWebsite, stripUrlScheme, WEBSITE_DOMAIN_MESSAGE, websiteSchema } from "./helpers/website";
export { useShareLogsPreference } from "./helpers/use-share-logs-preference";
export * from "./icons/icons";
export { RoughEdgeFilterDefs, TESSEL_FILTER_ID } from "./icons/rough-edge-filter";
export { FieldLabel, type FieldLabelProps } from "./fields/field-label";
export { EMPTY_FIELD_CLASS, FormTextField, type FormTextFieldProps } from "./fields/form-text-field";
export { FormSelect, type FormSelectProps } from "./fields/form-select";
export { MoneyField, PercentField, WebsiteField } from "./fields/value-fields";
export { PageHeader, type PageHeaderProps } from "./frames/page-header";
export { PageLayout, type PageLayoutProps } from "./frames/page-layout";
export { FormSection, InfoTip, SectionCard, SettingPanel, type SectionCardProps, type SettingPanelProps } from "./frames/sections";
export { ScrollRegion, StatTile, type ScrollRegionProps } from "./frames/tiles";
export { BreadcrumbCurrent, breadcrumbLinkProps, BreadcrumbSkeleton, PageBreadcrumbs } from "./frames/breadcrumbs";
export { NavigationDrawer, type MobileNavOptions, type NavigationDrawerProps, type NavigationItem } from "./navigation/navigation-drawer";
export { ErrorBoundary, FullScreenLoading, MessagePage, QueryState, type ErrorBoundaryProps, type QueryStateProps } from "./status/status-views";
export { LoadingDots, type LoadingDotsProps } from "./status/loading-dots";
export { CameraLogo, SpinningCameraLogo, type CameraLogoProps } from "./status/camera-logo";
export { MarkdownText, type MarkdownTextProps } from "./markdown/markdown-text";
export { parseBlocks, parseInline, stripFrontMatter, type InlineNode, type MarkdownBlock } from "./markdown/parse-markdown";
export { AppButton } from "./components/buttons";
export {
  AppDialog,
  ConfirmDialog,
  DialogActionsRow,
  DialogForm,
  type AppDialogProps,
  type ConfirmDialogProps,
  type DialogActionsRowProps,
} from "./components/dialogs";
export { ToastProvider, useToast, type ToastSeverity } from "./components/toast";
export { CURRENT_TERMS_VERSION, SIGNATURE_ATTESTATION_VERSION } from "./records/terms-version";
// Shared domain widgets
export { US_STATES, US_STATE_CODES, type UsState } from "./widgets/address/us-states";
export {
  addressSuggestionSchema,
  addressToFormValue,
  applySuggestion,
  EMPTY_ADDRESS,
  validateAddress,
  ZIP_CODE,
  type AddressErrors,
  type AddressField,
  type AddressFieldError,
  type AddressFormValue,
  type AddressSuggestion,
  type AddressValidation,
  type ValidatedAddress,
} from "./widgets/address/address-value";
export { useSuggestions, type FetchSuggestions, type SuggestionsState } from "./widgets/address/use-suggestions";
export { SuggestionInput, type SuggestionInputProps } from "./widgets/address/suggestion-input";
export { PlaceSearchField, type PlaceSearchFieldProps } from "./widgets/address/place-search-field";
export { AddressFields, type AddressFieldsLabels, type AddressFieldsProps } from "./widgets/address/address-fields";
export { renderTypedSignature } from "./widgets/signature/render-typed-signature";
export { trimSignatureCanvas } from "./widgets/signature/trim-signature-canvas";
export {
  SignatureCapture,
  type SignatureCaptureHandle,
  type SignatureCaptureLabels,
  type SignatureCaptureProps,
  type SignatureMode,
} from "./widgets/signature/signature-capture";
export {
  compareStudents,
  filterStudents,
  registrationsOf,
  sortStudents,
  type EnrolledStudentLike,
  type EnrollmentLike,
  type RosterFilter,
  type RosterStudentLike,
  type StudentRegistration,
} from "./widgets/roster/roster-view";
export { RosterTable, type RosterTableActions, type RosterTableLabels, type RosterTableProps } from "./widgets/roster/roster-table";
export { enrollmentCounts, enrollmentLink, parentBaseUrl, type EnrollmentCounts } from "./widgets/roster/enrollment-link";
export { EnrollmentSummary, type EnrollmentSummaryLabels, type EnrollmentSummaryProps } from "./widgets/roster/enrollment-summary";
export { EnrollmentPanel, type EnrollmentPanelLabels, type EnrollmentPanelProps } from "./widgets/roster/enrollment-panel";
export { StatusCallout, type CalloutTone, type StatusCalloutProps } from "./widgets/agreements/status-callout";
export {
  DpaInactiveCallout,
  DpaPendingCallout,
  DpaSignedCallout,
  inactiveSince,
  inviteeName,
  type DpaInactiveCalloutProps,
  type DpaInviteLike,
  type DpaLike,
  type DpaPendingCalloutProps,
  type DpaSignedCalloutProps,
} from "./widgets/agreements/dpa-callouts";
export {
  compareRangeStarts,
  formatRangeDates,
  formatRangeWithTimes,
  tileRangeText,
  type DateRangeLike,
  type TileRangeText,
} from "./widgets/engagement/date-range-text";
export { DateRangeTile, type DateRangeTileProps, type ShootDayKind } from "./widgets/engagement/date-range-tile";
export { orderShootDays, PictureDaysCard, type PictureDaysCardProps, type PictureDaysLabels, type PictureDaysStatus } from "./widgets/engagement/picture-days-card";
export {
  ENGAGEMENT_STATUSES,
  EngagementTimeline,
  timelineStep,
  type EngagementStatus,
  type EngagementTimelineLabels,
  type EngagementTimelineProps,
} from "./widgets/engagement/engagement-timeline";
export { EngagementOverviewCard, type EngagementOverviewCardProps } from "./widgets/engagement/engagement-overview-card";
export { Lightbox, type LightboxProps } from "./widgets/viewer/lightbox";
export type { LightboxAction, LightboxCarousel, LightboxFooter, LightboxLabels } from "./widgets/viewer/lightbox-types";
export { ThumbnailRail, type ThumbnailRailItemState, type ThumbnailRailProps } from "./widgets/viewer/thumbnail-rail";
export { CalendarSkeleton, CalendarView } from "./widgets/calendar/calendar-view";
export type { CalendarEvent, CalendarHandle, CalendarImplProps, CalendarRange, CalendarViewProps } from "./widgets/calendar/calendar-types";
export {
  DESKTOP_EDITORS,
  DONATION_PERCENT_OPTIONS,
  PACKAGE_TIERS,
  RECOMMENDED_DONATION_PERCENT,
  hasSignatureMismatch,
  isEditorConfigured,
  isOnboardingComplete,
  isReadyToSignContracts,
  packagePriceRuleSchema,
  photographerProfileSchema,
  profileAddressSchema,
  subprocessorSchema,
  type PackagePriceRule,
  type PhotographerProfile,
  type ProfileAddress,
  type Subprocessor,
} from "./records/profile";
