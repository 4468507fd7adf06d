import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Typography from "@mui/material/Typography";
import { EnvelopeIcon } from "@lumenfold/workspace-ui";
import { createLogger } from "@lumenfold/workspace-core";
import { useSearch } from "@tanstack/react-router";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";

import { inShell } from "../../shell-bridge/shell";
import { openExternal } from "../../shell-bridge/window-facilities";
import { useAuth, type MagicLinkPurpose } from "../auth-context";
import { magicLinkSentSearch } from "../auth-search";
import { AppLink, IncompleteLinkPanel } from "../components/auth-bits";
import { AuthLayout } from "../components/auth-layout";
import { webmailFor } from "../webmail";

export const RESEND_COOLDOWN_S = 30;

const log = createLogger("auth/magic-link-sent");

/** Seconds left until a resend is allowed; restarts whenever `since` changes. */
function useCountdown(since: number): number {
  const [left, setLeft] = useState(RESEND_COOLDOWN_S);
  useEffect(() => {
    setLeft(RESEND_COOLDOWN_S);
    const timer = window.setInterval(() => {
      setLeft((value) => {
        if (value <= 1) window.clearInterval(timer);
        return Math.max(0, value - 1);
      });
    }, 1_000);
    return () => window.clearInterval(timer);
  }, [since]);
  return left;
}

function Sent({ email, purpose }: { email: string; purpose: MagicLinkPurpose }) {
  const { t } = useTranslation("common");
  const { requestMagicLink } = useAuth();
  const [since, setSince] = useState(0);
  const left = useCountdown(since);
  const [status, setStatus] = useState<"idle" | "sending" | "sent" | "failed">("idle");
  const webmail = webmailFor(email);

  const resend = async () => {
    if (requestMagicLink === undefined) return;
    setStatus("sending");
    try {
      await requestMagicLink(email, purpose);
      setStatus("sent");
      setSince((value) => value + 1);
    } catch (error) {
      log.warn("Magic link resend failed", { error });
      setStatus("failed");
    }
  };

  const openWebmail = (url: string) => {
    if (inShell()) void openExternal(url).catch((error: unknown) => log.warn("Could not open the web-mail inbox", { error }));
    else window.open(url, "_blank", "noopener,noreferrer");
  };

  return (
    <Box sx={{ display: "flex", flexDirection: "column", gap: 2, alignItems: "stretch" }}>
      <EnvelopeIcon sx={{ fontSize: 48, alignSelf: "center", color: "primary.main" }} aria-hidden />
      <Typography variant="h5" component="h1" sx={{ textAlign: "center" }}>
        {t("auth.linkSent.title")}
      </Typography>
      <Typography sx={{ textAlign: "center" }}>
        {t("auth.linkSent.sentTo")}
        <br />
        <Box component="strong" sx={{ wordBreak: "break-all" }}>
          {email}
        </Box>
      </Typography>
      <Typography sx={{ textAlign: "center" }} color="text.secondary">
        {t("auth.linkSent.clickLink")}
      </Typography>
      {webmail !== undefined && (
        <Button variant="contained" onClick={() => openWebmail(webmail.url)}>
          {t(webmail.labelKey)}
        </Button>
      )}
      <Button variant="outlined" disabled={left > 0 || status === "sending"} onClick={() => void resend()}>
        {left > 0 ? t("auth.linkSent.resendIn", { seconds: left }) : t("auth.linkSent.resend")}
      </Button>
      <Typography role="status" variant="body2" sx={{ textAlign: "center" }} color={status === "failed" ? "error" : "text.secondary"}>
        {status === "sent" ? t("auth.linkSent.resent") : status === "failed" ? t("auth.linkSent.resendFailed") : ""}
      </Typography>
      <Typography sx={{ textAlign: "center" }}>
        <AppLink to={purpose === "photographer-login" ? "/login" : "/signup"}>{t("auth.linkSent.useDifferent")}</AppLink>
      </Typography>
      <Typography variant="body2" color="text.secondary">
        {t("auth.linkSent.spamTip")}
      </Typography>
      <Typography variant="body2" color="text.secondary">
        {t("auth.linkSent.googleTip")}
      </Typography>
      {purpose === "photographer-login" && (
        <Typography variant="body2" color="text.secondary">
          {t("auth.linkSent.noAccount")} <AppLink to="/signup" search={{ email }}>{t("auth.linkSent.createAccount")}</AppLink>
        </Typography>
      )}
    </Box>
  );
}

export function MagicLinkSentPage() {
  const { email, purpose } = magicLinkSentSearch(useSearch({ strict: false }) as Record<string, unknown>);
  return <AuthLayout testId="magic-link-sent-page">{email === undefined ? <IncompleteLinkPanel /> : <Sent email={email} purpose={purpose} />}</AuthLayout>;
}
