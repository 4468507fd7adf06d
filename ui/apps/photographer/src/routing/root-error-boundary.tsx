import { ErrorBoundary } from "@lumenfold/workspace-ui";
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { reportCrash } from "../features/logging/crash-reports";

/** The last resort around the workspace; its texts ship with the entry module. */
export function RootErrorBoundary({ children }: { children: ReactNode }) {
  const { t } = useTranslation("app-shell");
  return (
    <ErrorBoundary
      title={t("errorBoundary.title")}
      body={t("errorBoundary.bodyContactSupport")}
      ctaLabel={t("errorBoundary.reload")}
      onReload={() => window.location.reload()}
      onError={(error, componentStack) => reportCrash(error, { level: "fatal", component: "RootErrorBoundary" }, { componentStack })}
    >
      {children}
    </ErrorBoundary>
  );
}
