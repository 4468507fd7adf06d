// The Google sign-in callback: the desktop flow's code or linked retry
// inside the shell, the identity client's own redirect in a plain browser.
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Typography from "@mui/material/Typography";
import { useRuntimeConfig } from "@lumenfold/runtime-config";
import { createLogger } from "@lumenfold/workspace-core";
import { FullScreenLoading } from "@lumenfold/workspace-ui";
import { useSearch } from "@tanstack/react-router";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";

import { analyticsClientOnceStarted } from "../analytics/analytics";
import { appIdentityClient, desktopGoogleOAuthFor } from "../auth/adapter/app-auth";
import { createAuthAdapter } from "../auth/adapter/auth-adapter";
import { useAuth } from "../auth/auth-context";
import { errorName } from "../auth/auth-errors";
import { oauthCallbackSearch } from "../auth/auth-search";
import { signInEvent } from "../auth/sign-in-event";
import { AuthLayout } from "../auth/components/auth-layout";
import { clearReturnPath, takeReturnHref } from "../auth/return-path";
import { inShell } from "../shell-bridge/shell";
import { classifyCallbackError, loggableText, type RejectionCode } from "./browser-callback";
import { DesktopOAuthError, RESTART_DELAYS_MS } from "./desktop-oauth";
import { clearLinkRetryCount, readLinkRetryCount, writeLinkRetryCount } from "./link-retry-counter";
import { waitForRedirectSignIn } from "./wait-for-redirect";

type Screen =
  | { kind: "processing"; linkedRetry?: boolean }
  | { kind: "error"; detail?: string }
  | { kind: "use-email" }
  | { kind: "rejected"; code: RejectionCode };

const routeLog = createLogger("oauth-callback-route");
const browserLog = createLogger("auth/oauth-callback");

/**
 * Sends the sign-in event for the session a callback has just made, before
 * the full page load leaves this page (the event waits for the analytics
 * client when it is still loading). A failed read sends nothing.
 */
async function announceSignIn(): Promise<void> {
  try {
    const user = await createAuthAdapter(appIdentityClient()).getCurrentUser();
    const client = await analyticsClientOnceStarted();
    if (user !== null) client?.capture(...signInEvent(user));
  } catch {
    // The session is live; the event is only lost.
  }
}

/** Full page loads, so the identity client reads its new session from the store. */
function loadPage(href: string) {
  window.location.assign(href);
}

function detailOf(error: unknown): string {
  if (error instanceof DesktopOAuthError) return error.code;
  return errorName(error) ?? "unknown";
}

function CallbackScreen({ screen }: { screen: Exclude<Screen, { kind: "processing" }> }) {
  const { t } = useTranslation("shared");
  const toLogin = () => loadPage("/login");
  let title: string;
  let body: string;
  let action: string;
  if (screen.kind === "error") {
    title = t("oauthCallback.errorTitle");
    body = t("oauthCallback.errorBody");
    action = t("oauthCallback.tryAgain");
  } else if (screen.kind === "use-email") {
    title = t("oauthCallback.useEmailTitle");
    body = t("oauthCallback.useEmailBody");
    action = t("oauthCallback.useEmailAction");
  } else {
    title = t(`oauthCallback.rejected.${screen.code}.title`);
    body = t(`oauthCallback.rejected.${screen.code}.body`);
    action = t("oauthCallback.backToSignIn");
  }
  return (
    <AuthLayout testId="oauth-callback-page">
      <Box sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
        <Typography variant="h5" component="h1">
          {title}
        </Typography>
        <Typography color="text.secondary">{body}</Typography>
        {screen.kind === "rejected" && <Typography color="text.secondary">{t("oauthCallback.rejectedHint")}</Typography>}
        {screen.kind === "error" && screen.detail !== undefined && (
          <Typography component="code" sx={{ fontFamily: "monospace", wordBreak: "break-all" }}>
            {screen.detail}
          </Typography>
        )}
        <Button variant="contained" onClick={toLogin}>
          {action}
        </Button>
      </Box>
    </AuthLayout>
  );
}

export function OAuthCallbackPage() {
  const { t } = useTranslation("shared");
  const config = useRuntimeConfig();
  const { signInWithGoogle } = useAuth();
  const search = oauthCallbackSearch(useSearch({ strict: false }) as Record<string, unknown>);
  const [screen, setScreen] = useState<Screen>({ kind: "processing" });
  const doneFor = useRef<string | null>(null);
  const page = useRef({ gone: false });

  useEffect(() => {
    const life = { gone: false };
    page.current = life;
    return () => {
      life.gone = true;
    };
  }, []);

  useEffect(() => {
    const key = JSON.stringify([search.code ?? null, search.state ?? null, search.error ?? null]);
    if (doneFor.current === key) return;
    doneFor.current = key;
    const life = page.current;
    const fail = (next: Screen) => {
      clearReturnPath();
      if (!life.gone) setScreen(next);
    };
    const awaitRedirect = async (afterWait?: () => void) => {
      const ok = await waitForRedirectSignIn(appIdentityClient(), {
        get cancelled() {
          return life.gone;
        },
      });
      afterWait?.();
      if (!ok) {
        fail({ kind: "error" });
        return;
      }
      await announceSignIn();
      loadPage(takeReturnHref());
    };

    if (inShell()) {
      void (async () => {
        const desktop = desktopGoogleOAuthFor(config);
        const action = search.error === "linked_retry" && search.code === undefined && search.state !== undefined ? "linked-retry" : "complete";
        try {
          if (action === "linked-retry" && search.state !== undefined) {
            setScreen({ kind: "processing", linkedRetry: true });
            if (desktop === null) throw new Error("Desktop Google sign-in is not available");
            const answer = await desktop.restart(search.state);
            loadPage(answer === "restarted" ? "/login" : takeReturnHref());
          } else if (search.code !== undefined && search.state !== undefined) {
            if (desktop === null) throw new Error("Desktop Google sign-in is not available");
            if ((await desktop.complete(search.code, search.state)) === "signed-in") await announceSignIn();
            loadPage(takeReturnHref());
          } else {
            await awaitRedirect();
          }
        } catch (error) {
          routeLog.error("Desktop Google sign-in callback failed", {
            component: "oauth-callback-route",
            action,
            error,
            errorName: errorName(error),
            errorCode: error instanceof DesktopOAuthError ? error.code : undefined,
          });
          fail({ kind: "error", detail: detailOf(error) });
        }
      })();
      return;
    }

    // A plain browser: the identity client's own redirect flow.
    const params = new URLSearchParams(window.location.search);
    const error = params.get("error");
    const description = params.get("error_description") ?? "";
    void (async () => {
      if (error === null && description === "") {
        await awaitRedirect(clearLinkRetryCount);
        return;
      }
      const meaning = classifyCallbackError(description);
      if (meaning.kind === "linked-retry") {
        const count = readLinkRetryCount();
        if (count === null || count >= RESTART_DELAYS_MS.length || signInWithGoogle === undefined) {
          clearLinkRetryCount();
          fail({ kind: "error" });
          return;
        }
        await new Promise((resolve) => window.setTimeout(resolve, RESTART_DELAYS_MS[count]));
        if (life.gone) return;
        if (!writeLinkRetryCount(count + 1)) {
          clearLinkRetryCount();
          fail({ kind: "error" });
          return;
        }
        try {
          await signInWithGoogle();
        } catch (failure) {
          browserLog.error("Google sign-in link retry rejected", { error: failure });
          clearLinkRetryCount();
          fail({ kind: "error" });
        }
        return;
      }
      clearLinkRetryCount();
      if (meaning.kind === "use-email") {
        fail({ kind: "use-email" });
      } else if (meaning.kind === "rejected") {
        browserLog.info("Google sign-in rejected by pool policy", { errorCode: meaning.code });
        fail({ kind: "rejected", code: meaning.code });
      } else {
        browserLog.warn("Unrecognised OAuth callback error", {
          error: loggableText(error ?? "", 64),
          description: loggableText(description),
        });
        fail({ kind: "error" });
      }
    })();
    // The work runs once per combination of its inputs.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [search.code, search.state, search.error]);

  if (screen.kind !== "processing") return <CallbackScreen screen={screen} />;
  return (
    <Box data-testid="oauth-callback-page">
      <FullScreenLoading
        label={t("oauthCallback.processingLabel")}
        message={screen.linkedRetry === true ? t("oauthCallback.linkedRetry") : t("oauthCallback.processing")}
      />
    </Box>
  );
}
