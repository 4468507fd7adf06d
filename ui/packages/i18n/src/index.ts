export { t, type MessageKey } from "./messages";
export {
  chooseLanguage,
  createI18n,
  detectLanguage,
  FALLBACK_LANGUAGE,
  LANGUAGES,
  storedLanguageKey,
  useCurrentLanguage,
  type CreateI18nOptions,
  type Language,
  type NamespaceLoader,
} from "./create-i18n";
export { checkNamespace, flattenKeys } from "./check-translations";
export { createPhotographerI18n, loadNamespace, PHOTOGRAPHER_NAMESPACES } from "./photographer";
