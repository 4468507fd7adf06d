import { ApiClientProvider, createAppQueryClient } from "@lumenfold/api-client";
import { createPhotographerI18n } from "@lumenfold/i18n";
import { subscribeLogRecords, type LogRecord } from "@lumenfold/workspace-core";
import { lightTheme, ToastProvider } from "@lumenfold/workspace-ui";
import { ThemeProvider } from "@mui/material/styles";
import { QueryClientProvider } from "@tanstack/react-query";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { STANDIN_TOKEN } from "../../../../../tests/standins/fixtures";
import { BUNDLE_PRODUCT_ID, SINGLE_PHOTO_PRODUCT_ID } from "../../../../../tests/standins/pricing-fixtures";
import { createServiceStandin } from "../../../../../tests/standins/service";
import { AnalyticsProvider, resetAnalyticsForTests, type AnalyticsClient } from "../analytics/analytics";
import { PricingPage } from "./pricing-page";

vi.setConfig({ testTimeout: 20_000 });

const BASE = "http://127.0.0.1:9";
const standin = createServiceStandin();
let records: LogRecord[] = [];
let unsubscribe = () => {};

beforeEach(() => {
  standin.reset();
  resetAnalyticsForTests();
  vi.stubGlobal("fetch", standin.fetch);
  records = [];
  unsubscribe = subscribeLogRecords((record) => records.push(record));
  for (const level of ["debug", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  unsubscribe();
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function renderPricing() {
  const client: AnalyticsClient = { capture: vi.fn(), opt_in_capturing: vi.fn(), opt_out_capturing: vi.fn() };
  const { instance, ready } = createPhotographerI18n({ storage: { getItem: () => "en", setItem: () => {} } });
  await ready;
  render(
    <QueryClientProvider client={createAppQueryClient()}>
      <ApiClientProvider baseUrl={BASE} getToken={async () => STANDIN_TOKEN}>
        <I18nextProvider i18n={instance}>
          <ThemeProvider theme={lightTheme}>
            <ToastProvider closeLabel="Close">
              <AnalyticsProvider apiKey="test-key" options={{ host: "https://analytics.test", debug: false }} initialOptOut={false} load={async () => ({ init: () => client })}>
                <PricingPage />
              </AnalyticsProvider>
            </ToastProvider>
          </ThemeProvider>
        </I18nextProvider>
      </ApiClientProvider>
    </QueryClientProvider>,
  );
  await screen.findByRole("table", { name: "WHCC prints" });
  await screen.findByText("Multi-child discount");
  return client;
}

const typeInto = (name: string, value: string) => fireEvent.change(screen.getByRole("textbox", { name }), { target: { value } });
const enterIn = (name: string) => fireEvent.keyDown(screen.getByRole("textbox", { name }), { key: "Enter" });

interface SaveCase {
  name: string;
  path: string;
  save(): void;
  success: string;
  event?: [string, Record<string, unknown>];
  failure: string;
  context: Record<string, unknown>;
}

const CASES: SaveCase[] = [
  {
    name: "default markup",
    path: "PUT /api/photographer/profile",
    save: () => {
      typeInto("Default markup", "50");
      fireEvent.click(screen.getByRole("button", { name: "Save" }));
    },
    success: "Default markup updated.",
    event: ["default_markup_updated", { defaultLabMarkupPercent: 50 }],
    failure: "Failed to update default markup",
    context: {},
  },
  {
    name: "single photo price",
    path: `PATCH /api/products/${SINGLE_PHOTO_PRODUCT_ID}`,
    save: () => {
      typeInto("Price per photo", "18");
      fireEvent.click(screen.getByRole("button", { name: "Save price per photo" }));
    },
    success: "Digital photo pricing updated.",
    event: ["digital_download_pricing_updated", { productType: "digital_photo", priceCents: 1800 }],
    failure: "Failed to update digital product pricing",
    context: { productType: "digital_photo", productId: SINGLE_PHOTO_PRODUCT_ID },
  },
  {
    name: "multi-child discount",
    path: `PATCH /api/products/${BUNDLE_PRODUCT_ID}`,
    save: () => {
      fireEvent.click(screen.getByRole("switch", { name: "Discount additional children's digital sets" }));
      fireEvent.click(screen.getByRole("button", { name: "Save multi-child discount" }));
    },
    success: "Multi-child discount updated.",
    event: ["multi_child_discount_updated", { enabled: true, secondChildPercentOff: 20, additionalChildPercentOff: 20 }],
    failure: "Failed to update multi-child discount",
    context: { productId: BUNDLE_PRODUCT_ID },
  },
  {
    name: "package rule",
    path: "PUT /api/photographer/profile",
    save: () => {
      typeInto("Discount percent for Bronze", "20");
      enterIn("Discount percent for Bronze");
    },
    success: "Package pricing updated.",
    event: ["package_pricing_updated", { tier: "bronze", ruleKind: "discount_percent" }],
    failure: "Failed to update package pricing",
    context: { tier: "bronze" },
  },
  {
    name: "print rule",
    path: "PATCH /api/lab-catalog/whcc-8x10-metallic",
    save: () => {
      typeInto("Markup percent for 8×10 Metallic Print", "60");
      enterIn("Markup percent for 8×10 Metallic Print");
    },
    success: "Product updated.",
    event: ["lab_item_pricing_updated", { labCatalogItemId: "whcc-8x10-metallic", overrideKind: "markup_percent" }],
    failure: "Failed to update lab item pricing",
    context: { labCatalogItemId: "whcc-8x10-metallic" },
  },
  {
    name: "Gold perk",
    path: "PUT /api/photographer/profile",
    save: () => {
      typeInto("Gold perk: % off other items", "20");
      enterIn("Gold perk: % off other items");
    },
    success: "Gold perk updated.",
    failure: "Failed to update the Gold perk",
    context: {},
  },
];

describe("saving on the pricing screen", () => {
  it.each(CASES)("the $name reports its success to analytics", async ({ save, success, event }) => {
    const client = await renderPricing();
    save();
    expect(await screen.findByText(success)).toBeTruthy();
    expect(vi.mocked(client.capture).mock.calls).toEqual(event === undefined ? [] : [event]);
    expect(records.filter((r) => r.tag === "pricing")).toEqual([]);
  });

  it.each(CASES)("a failed $name save logs under pricing and tells the photographer", async ({ path, save, failure, context }) => {
    const [method, url] = path.split(" ") as [string, string];
    standin.fault(method, url, { status: 500 });
    const client = await renderPricing();
    save();
    expect(await screen.findByText("Something went wrong. Try again.")).toBeTruthy();
    const logged = records.filter((r) => r.tag === "pricing");
    expect(logged.map((r) => [r.level, r.message])).toEqual([["error", failure]]);
    expect(logged[0]!.context).toMatchObject({ ...context, httpStatus: 500, errorName: "ApiError" });
    expect(client.capture).not.toHaveBeenCalled();
  });
});
