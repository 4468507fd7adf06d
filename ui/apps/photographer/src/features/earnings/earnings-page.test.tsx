import { ApiClientProvider, createAppQueryClient } from "@lumenfold/api-client";
import { createPhotographerI18n } from "@lumenfold/i18n";
import { lightTheme, ToastProvider } from "@lumenfold/workspace-ui";
import { ThemeProvider } from "@mui/material/styles";
import { QueryClientProvider } from "@tanstack/react-query";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";

import { STANDIN_TOKEN } from "../../../../../tests/standins/fixtures";
import { createServiceStandin } from "../../../../../tests/standins/service";
import { AnalyticsProvider, resetAnalyticsForTests, type AnalyticsClient } from "../analytics/analytics";
import type { ShellIpc } from "../shell-bridge/shell";
import { EarningsPage } from "./earnings-page";
import { earningsKeys } from "./use-earnings-statement";

// The whole screen with its texts: slow on a loaded machine.
vi.setConfig({ testTimeout: 20_000 });

describe("earnings analytics", () => {
  const standin = createServiceStandin();
  const original = globalThis.fetch;
  beforeAll(() => {
    globalThis.fetch = standin.fetch;
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2027-03-01T12:00:00Z"));
    window.__LUMENFOLD_IPC__ = {
      invoke: (command: string) => Promise.resolve(command === "save_text_to_disk" ? { status: "saved", path: "/tmp/s.csv" } : null),
      listen: () => Promise.resolve(() => {}),
      convertFileSrc: (p: string) => p,
    } satisfies ShellIpc;
  });
  afterAll(() => {
    globalThis.fetch = original;
    vi.useRealTimers();
    delete window.__LUMENFOLD_IPC__;
    resetAnalyticsForTests();
  });

  it("reports each year shown once, not its refetches, and a saved export", async () => {
    const analytics: AnalyticsClient = { capture: vi.fn(), opt_in_capturing: vi.fn(), opt_out_capturing: vi.fn() };
    const { instance, ready } = createPhotographerI18n({ storage: { getItem: () => "en", setItem: () => {} } });
    await ready;
    const queryClient = createAppQueryClient();
    render(
      <AnalyticsProvider apiKey="phc_test" options={{ host: "https://analytics.example", debug: false }} initialOptOut={false} load={async () => ({ init: () => analytics })}>
        <QueryClientProvider client={queryClient}>
          <ApiClientProvider baseUrl="http://127.0.0.1:9" getToken={async () => STANDIN_TOKEN}>
            <I18nextProvider i18n={instance}>
              <ThemeProvider theme={lightTheme}>
                <ToastProvider closeLabel="Close">
                  <EarningsPage />
                </ToastProvider>
              </ThemeProvider>
            </I18nextProvider>
          </ApiClientProvider>
        </QueryClientProvider>
      </AnalyticsProvider>,
    );
    const viewed = () => vi.mocked(analytics.capture).mock.calls.filter(([event]) => event === "earnings_statement_viewed").map(([, props]) => props);
    const choose = async (year: string) => {
      fireEvent.mouseDown(screen.getByRole("combobox", { name: "Year" }));
      fireEvent.click(within(await screen.findByRole("listbox")).getByRole("option", { name: year }));
    };

    await screen.findByText("1 order is missing its revenue record and is not included. Contact support.");
    await waitFor(() => expect(viewed()).toEqual([{ year: 2027 }]));
    await queryClient.refetchQueries({ queryKey: earningsKeys.statement(2027) });
    await choose("2026");
    await screen.findByRole("heading", { name: "2026 statement" });
    await choose("2027");
    await screen.findByRole("heading", { name: "2027 statement" });
    await waitFor(() => expect(viewed()).toEqual([{ year: 2027 }, { year: 2026 }, { year: 2027 }]));

    fireEvent.click(screen.getByRole("button", { name: "Download CSV" }));
    await screen.findByText("Statement saved");
    expect(analytics.capture).toHaveBeenCalledWith("earnings_statement_exported", { year: 2027, format: "csv" });
  });
});
