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
export { formatCents, parseMoneyInput, sanitizeDecimalInput } from "./money";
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
