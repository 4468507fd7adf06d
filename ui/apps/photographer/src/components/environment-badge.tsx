import { useRuntimeConfig, type AppEnv } from "@lumenfold/runtime-config";
import { useTranslation } from "react-i18next";

const MARGIN = 12;
const HEIGHT = 24;

/**
 * The height the workspace keeps free at the bottom of the window while the
 * badge shows: the badge sits in it, so no control scrolls underneath.
 */
export const ENVIRONMENT_BADGE_BAND = MARGIN + HEIGHT + MARGIN;

function showsBadge(appEnv: AppEnv): boolean {
  return appEnv !== "prod";
}

/** The band in pixels this build keeps for the badge: 0 when it shows none. */
export function useEnvironmentBadgeBand(): number {
  return showsBadge(useRuntimeConfig().appEnv) ? ENVIRONMENT_BADGE_BAND : 0;
}

/**
 * Names a build that is not production, in a corner of the window, above
 * snack-bar messages and never in the pointer's way.
 */
export function EnvironmentBadge({ appEnv }: { appEnv: AppEnv }) {
  const { t } = useTranslation("common");
  if (!showsBadge(appEnv)) return null;
  const name = appEnv.toUpperCase();
  return (
    <div
      role="status"
      aria-label={t("envBadge.ariaLabel", { env: name })}
      data-testid="environment-badge"
      style={{
        position: "fixed",
        right: MARGIN,
        bottom: MARGIN,
        zIndex: 1500,
        pointerEvents: "none",
        boxSizing: "border-box",
        height: HEIGHT,
        padding: "2px 10px",
        borderRadius: 16,
        background: "#ed6c02",
        color: "#fff",
        font: "600 12px/20px sans-serif",
        letterSpacing: "0.04em",
      }}
    >
      {name}
    </div>
  );
}
