// Renders the real route tree in memory for component tests: the data cache,
// a service client pointed at the stand-in, the texts, the theme, the flags
// and a session given by the test.
import { ApiClientProvider, createAppQueryClient } from "@lumenfold/api-client";
import { createPhotographerI18n } from "@lumenfold/i18n";
import { readRuntimeConfig, RuntimeConfigProvider } from "@lumenfold/runtime-config";
import { lightTheme, ToastProvider } from "@lumenfold/workspace-ui";
import { ThemeProvider } from "@mui/material/styles";
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { createMemoryHistory, RouterProvider } from "@tanstack/react-router";
import { render } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterAll } from "vitest";

import { STANDIN_TOKEN } from "../../../../tests/standins/fixtures";
import { FeatureFlagsProvider } from "../features/analytics/feature-flags";
import { AuthContext, type AuthContextValue } from "../features/auth/auth-context";
import { createAppRouter, PENDING_DELAY_MS } from "../routing/router";

export const STANDIN_BASE = "http://127.0.0.1:9";

// The router's default least time for a pending screen.
const PENDING_MIN_MS = 500;

// A route load still under way reveals its pending screen by a timer (the
// delay, then the pending screen's least time) that unmounting does not
// clear: a file that rendered the app lets the last case's timers run out
// while the test document still exists.
let rendered = false;
afterAll(async () => {
  if (rendered) await new Promise((resolve) => setTimeout(resolve, PENDING_DELAY_MS + PENDING_MIN_MS + 300));
});

export function signedInAuth(overrides: Partial<AuthContextValue> = {}): AuthContextValue {
  return {
    isAuthenticated: true,
    isLoading: false,
    user: { userId: "user-1", email: "ines@studio.example", groups: [] },
    sessionRestoreFailed: false,
    signOut: async () => {},
    getToken: async () => STANDIN_TOKEN,
    retrySessionRestore: async () => true,
    ...overrides,
  };
}

export async function renderApp(path: string, auth: AuthContextValue, queryClient: QueryClient = createAppQueryClient()) {
  const { instance, ready } = createPhotographerI18n({ storage: { getItem: () => "en", setItem: () => {} } });
  await ready;
  const router = createAppRouter(queryClient, createMemoryHistory({ initialEntries: [path] }));
  rendered = true;
  const config = readRuntimeConfig({ values: { APP_ENV: "local" }, production: false }, "photographer");
  const view = render(
    <RuntimeConfigProvider config={config}>
    <AuthContext.Provider value={auth}>
      <QueryClientProvider client={queryClient}>
        <ApiClientProvider baseUrl={STANDIN_BASE} getToken={auth.getToken} userId={auth.user?.userId ?? null}>
          <I18nextProvider i18n={instance}>
            <ThemeProvider theme={lightTheme}>
              <ToastProvider closeLabel="Close">
                <FeatureFlagsProvider search="">
                  <RouterProvider router={router} />
                </FeatureFlagsProvider>
              </ToastProvider>
            </ThemeProvider>
          </I18nextProvider>
        </ApiClientProvider>
      </QueryClientProvider>
    </AuthContext.Provider>
    </RuntimeConfigProvider>,
  );
  return { ...view, router, queryClient };
}
