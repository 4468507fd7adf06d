// Renders an orders component for component tests: the data cache, a service
// client on the in-process stand-in, the English texts, the theme, toasts and
// an analytics client that records what it is sent.
import { ApiClientProvider, createAppQueryClient } from "@lumenfold/api-client";
import { createPhotographerI18n } from "@lumenfold/i18n";
import { lightTheme, ToastProvider } from "@lumenfold/workspace-ui";
import { ThemeProvider } from "@mui/material/styles";
import { QueryClientProvider, type QueryClient } from "@tanstack/react-query";
import { render } from "@testing-library/react";
import type { ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { vi } from "vitest";

import { STANDIN_TOKEN } from "../../../../../tests/standins/fixtures";
import { AnalyticsProvider, resetAnalyticsForTests, type AnalyticsClient } from "../analytics/analytics";

export const STANDIN_BASE = "http://127.0.0.1:9";

export interface RenderedOrders {
  queryClient: QueryClient;
  analytics: AnalyticsClient & { capture: ReturnType<typeof vi.fn> };
  unmount: () => void;
}

export async function renderWithOrderProviders(node: ReactNode, queryClient: QueryClient = createAppQueryClient()): Promise<RenderedOrders> {
  resetAnalyticsForTests();
  const analytics = { capture: vi.fn(), opt_in_capturing: vi.fn(), opt_out_capturing: vi.fn() };
  const { instance, ready } = createPhotographerI18n({ storage: { getItem: () => "en", setItem: () => {} } });
  await ready;
  const view = render(
    <QueryClientProvider client={queryClient}>
      <ApiClientProvider baseUrl={STANDIN_BASE} getToken={async () => STANDIN_TOKEN}>
        <I18nextProvider i18n={instance}>
          <ThemeProvider theme={lightTheme}>
            <ToastProvider closeLabel="Close">
              <AnalyticsProvider
                apiKey="phc_test"
                options={{ host: "https://analytics.test", debug: false }}
                initialOptOut={false}
                load={async () => ({ init: () => analytics })}
              >
                {node}
              </AnalyticsProvider>
            </ToastProvider>
          </ThemeProvider>
        </I18nextProvider>
      </ApiClientProvider>
    </QueryClientProvider>,
  );
  return { queryClient, analytics, unmount: view.unmount };
}
