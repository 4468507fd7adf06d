import { createPhotographerI18n, useCurrentLanguage } from "@lumenfold/i18n";
import { useEffect, useState, type ReactNode } from "react";
import { I18nextProvider } from "react-i18next";

const { instance, ready } = createPhotographerI18n();

/** Holds the first screen until its texts are in, and keeps the page's language attribute current. */
export function I18nRoot({ children }: { children: ReactNode }) {
  const [loaded, setLoaded] = useState(false);
  const language = useCurrentLanguage(instance);
  useEffect(() => {
    let live = true;
    // A namespace that fails to load falls back to English; the page goes on.
    void ready.finally(() => live && setLoaded(true));
    return () => {
      live = false;
    };
  }, []);
  useEffect(() => {
    document.documentElement.lang = language;
  }, [language]);
  if (!loaded) return <div aria-busy="true" />;
  return <I18nextProvider i18n={instance}>{children}</I18nextProvider>;
}
