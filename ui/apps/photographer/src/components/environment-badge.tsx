import type { AppEnv } from "@lumenfold/runtime-config";
import { useTranslation } from "react-i18next";

/**
 * Names a build that is not production, in a corner of the window, above
 * snack-bar messages and never in the pointer's way.
 */
export function EnvironmentBadge({ appEnv }: { appEnv: AppEnv }) {
  const { t } = useTranslation("common");
  if (appEnv === "prod") return null;
  const name = appEnv.toUpperCase();
  return (
    <div
      role="status"
      aria-label={t("envBadge.ariaLabel", { env: name })}
      data-testid="environment-badge"
      style={{
        position: "fixed",
        right: 12,
        bottom: 12,
        zIndex: 1500,
        pointerEvents: "none",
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
