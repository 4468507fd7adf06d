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
  type PackagePriceRule,
  type PhotographerProfile,
  type ProfileAddress,
} from "./records/profile";
