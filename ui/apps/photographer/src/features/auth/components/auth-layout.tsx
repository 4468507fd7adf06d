// The frame of the sign-in screens: the brand panel on wide screens, a
// compact header on narrow ones, and the footer with the legal links.
import Box from "@mui/material/Box";
import Link from "@mui/material/Link";
import Typography from "@mui/material/Typography";
import { useRuntimeConfig } from "@lumenfold/runtime-config";
import { CameraLogo, CheckIcon, LockClosedIcon } from "@lumenfold/workspace-ui";
import { useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";

import { ExternalLink } from "../../app-settings/external-link";
import { TermsOfServiceDialog } from "../../terms/terms-of-service-dialog";

const BENEFITS = ["auth.layout.benefitSchedule", "auth.layout.benefitCull", "auth.layout.benefitPublish"] as const;

/** The service's privacy page, on its web origin. */
export function privacyPolicyUrl(apiBaseUrl: string): string | null {
  try {
    const origin = new URL(apiBaseUrl).origin;
    return origin === "null" ? null : `${origin}/privacy`;
  } catch {
    return null;
  }
}

function BrandPanel() {
  const { t } = useTranslation("common");
  return (
    <Box
      component="aside"
      aria-label={t("auth.layout.brandLabel")}
      sx={{
        display: { xs: "none", lg: "flex" },
        flexDirection: "column",
        justifyContent: "center",
        gap: 3,
        width: "40%",
        maxWidth: 560,
        p: 6,
        bgcolor: "primary.main",
        color: "primary.contrastText",
      }}
    >
      <CameraLogo size={64} />
      <Typography variant="h3" component="p">
        {t("auth.layout.name")}
      </Typography>
      <Typography variant="h6" component="p">
        {t("auth.layout.tagline")}
      </Typography>
      <Box component="ul" sx={{ listStyle: "none", p: 0, m: 0, display: "flex", flexDirection: "column", gap: 1.5 }}>
        {BENEFITS.map((key) => (
          <Box component="li" key={key} sx={{ display: "flex", alignItems: "center", gap: 1.5 }}>
            <CheckIcon fontSize="small" aria-hidden />
            <Typography>{t(key)}</Typography>
          </Box>
        ))}
      </Box>
    </Box>
  );
}

function CompactHeader() {
  const { t } = useTranslation("common");
  return (
    <Box sx={{ display: { xs: "flex", lg: "none" }, flexDirection: "column", alignItems: "center", gap: 1, mb: 4, textAlign: "center" }}>
      <CameraLogo size={48} />
      <Typography variant="h5" component="p">
        {t("auth.layout.name")}
      </Typography>
      <Typography color="text.secondary">{t("auth.layout.tagline")}</Typography>
    </Box>
  );
}

function Footer() {
  const { t } = useTranslation("common");
  const config = useRuntimeConfig();
  const [termsOpen, setTermsOpen] = useState(false);
  const privacy = privacyPolicyUrl(config.apiBaseUrlForWebview);
  return (
    <Box component="footer" sx={{ mt: 4, display: "flex", flexDirection: "column", gap: 1.5, color: "text.secondary" }}>
      <Box sx={{ display: "flex", alignItems: "center", gap: 1 }}>
        <LockClosedIcon fontSize="small" aria-hidden />
        <Typography variant="body2">{t("auth.layout.noPassword")}</Typography>
      </Box>
      <Typography variant="body2">{t("auth.layout.googleShares")}</Typography>
      <Box component="nav" aria-label={t("auth.layout.legalNav")} sx={{ display: "flex", gap: 2 }}>
        <Link component="button" type="button" variant="body2" onClick={() => setTermsOpen(true)}>
          {t("auth.layout.terms")}
        </Link>
        {/* A page of the service's web site: the system browser inside the shell, a new tab outside. */}
        {privacy !== null && (
          <Typography variant="body2" component="span">
            <ExternalLink href={privacy}>{t("auth.layout.privacy")}</ExternalLink>
          </Typography>
        )}
      </Box>
      <TermsOfServiceDialog open={termsOpen} onClose={() => setTermsOpen(false)} />
    </Box>
  );
}

export function AuthLayout({ children, below, testId }: { children: ReactNode; below?: ReactNode; testId?: string }) {
  return (
    <Box data-testid={testId} sx={{ display: "flex", minHeight: "100vh" }}>
      <BrandPanel />
      <Box component="main" sx={{ flex: 1, display: "flex", justifyContent: "center", alignItems: "center", p: { xs: 3, sm: 5 } }}>
        <Box sx={{ width: "100%", maxWidth: 440 }}>
          <CompactHeader />
          <Box sx={{ p: { xs: 3, sm: 4 }, borderRadius: 2, bgcolor: "background.paper", boxShadow: 1 }}>{children}</Box>
          {below !== undefined && <Box sx={{ mt: 3, textAlign: "center" }}>{below}</Box>}
          <Footer />
        </Box>
      </Box>
    </Box>
  );
}
