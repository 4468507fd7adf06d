// The sign-in screens under a router of their own, for the browser tests.
// The test puts the stand-ins' addresses into `window.__LF_SIGNIN_HARNESS__`
// before the page loads; "/" shows who is signed in. The analytics client is
// a recorder: every event lands in local storage under "harness:analytics",
// where the test reads it across full page loads.
import { RuntimeConfigProvider, type RuntimeConfig } from "@lumenfold/runtime-config";
import Button from "@mui/material/Button";
import { createRootRoute, createRoute, createRouter, Outlet, RouterProvider, useRouter } from "@tanstack/react-router";
import { StrictMode, useEffect } from "react";
import { createRoot } from "react-dom/client";

import { AnalyticsProvider, type AnalyticsClient, type ClientLoader } from "../../apps/photographer/src/features/analytics/analytics";
import { configureIdentityClient } from "../../apps/photographer/src/features/auth/adapter/configure-identity";
import { AppAuthProvider } from "../../apps/photographer/src/features/auth/app-auth-provider";
import { useAuth } from "../../apps/photographer/src/features/auth/auth-context";
import { LoginPage } from "../../apps/photographer/src/features/auth/pages/login-page";
import { MagicLinkSentPage } from "../../apps/photographer/src/features/auth/pages/magic-link-sent-page";
import { SignupPage } from "../../apps/photographer/src/features/auth/pages/signup-page";
import { VerifyPage } from "../../apps/photographer/src/features/auth/pages/verify-page";
import { OAuthCallbackPage } from "../../apps/photographer/src/features/google-sign-in/oauth-callback-page";
import { attachDeepLinkBridge } from "../../apps/photographer/src/features/shell-bridge/deep-link-bridge";
import { inShell } from "../../apps/photographer/src/features/shell-bridge/shell";
import { LegalTermsPage } from "../../apps/photographer/src/features/terms/legal-terms-page";
import { I18nRoot } from "../../apps/photographer/src/i18n-root";
import { ThemeRoot } from "../../apps/photographer/src/theme-root";

declare global {
  interface Window {
    __LF_SIGNIN_HARNESS__?: { apiUrl: string; identityHost: string; clientId: string; poolId: string };
  }
}

const settings = window.__LF_SIGNIN_HARNESS__!;
const config: RuntimeConfig = {
  apiBaseUrlForWebview: settings.apiUrl,
  apiBaseUrlForNative: settings.apiUrl,
  auth: { photographerPoolId: settings.poolId, photographerPoolClientId: settings.clientId, photographerPoolDomain: settings.identityHost },
  parentBaseUrl: "",
  analytics: { apiKey: "", host: "https://analytics.invalid", debug: false },
  galleriesS3BaseUrl: "",
  stripePublishableKey: "",
  appEnv: "local",
  googleCalendarClientId: "",
  googleCalendarClientSecret: "",
  publicSiteUrl: "https://lumenfold.invalid",
  supportEmail: "support@lumenfold.invalid",
};
const ANALYTICS_RECORD = "harness:analytics";
const recorder: AnalyticsClient = {
  capture(event, properties) {
    const kept = JSON.parse(localStorage.getItem(ANALYTICS_RECORD) ?? "[]") as unknown[];
    localStorage.setItem(ANALYTICS_RECORD, JSON.stringify([...kept, { event, properties }]));
  },
  opt_in_capturing() {},
  opt_out_capturing() {},
};
const loadRecorder: ClientLoader = async () => ({ init: () => recorder });

configureIdentityClient(config, { scheme: "lumenfold", inShell: inShell(), pageOrigin: location.origin });

function Home() {
  const { user, signOut } = useAuth();
  if (user === null) return <p data-testid="home">nobody signed in</p>;
  return (
    <main>
      <p data-testid="home">signed in as {user.email}</p>
      <Button onClick={() => void signOut()}>Sign out</Button>
    </main>
  );
}

function Root() {
  const router = useRouter();
  useEffect(() => {
    let detach: (() => void) | undefined;
    let cancelled = false;
    void attachDeepLinkBridge((n) => void router.navigate({ to: n.to, search: n.search as never }), "lumenfold").then((stop) => {
      if (cancelled) stop();
      else detach = stop;
    });
    return () => {
      cancelled = true;
      detach?.();
    };
  }, [router]);
  return <Outlet />;
}

const root = createRootRoute({ component: Root });
const routes = [
  createRoute({ getParentRoute: () => root, path: "/", component: Home }),
  createRoute({ getParentRoute: () => root, path: "/dashboard/$", component: Home }),
  createRoute({ getParentRoute: () => root, path: "/login", component: LoginPage }),
  createRoute({ getParentRoute: () => root, path: "/signup", component: SignupPage }),
  createRoute({ getParentRoute: () => root, path: "/auth/magic-link-sent", component: MagicLinkSentPage }),
  createRoute({ getParentRoute: () => root, path: "/auth/verify", component: VerifyPage }),
  createRoute({ getParentRoute: () => root, path: "/oauth/callback", component: OAuthCallbackPage }),
  createRoute({ getParentRoute: () => root, path: "/legal/terms", component: LegalTermsPage }),
];
const router = createRouter({ routeTree: root.addChildren(routes) });

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <RuntimeConfigProvider config={config}>
      <I18nRoot>
        <ThemeRoot>
          <AnalyticsProvider apiKey="harness" options={{ host: "https://analytics.invalid", debug: false }} initialOptOut={false} load={loadRecorder}>
            <AppAuthProvider>
              <RouterProvider router={router} />
            </AppAuthProvider>
          </AnalyticsProvider>
        </ThemeRoot>
      </I18nRoot>
    </RuntimeConfigProvider>
  </StrictMode>,
);
