import { createApiClient } from "@lumenfold/api-client";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";

import { CONNECT_STATES, PROVIDER_LINKS } from "../../../../../tests/standins/earnings-fixtures";
import { earningsStateOf } from "../../../../../tests/standins/earnings-routes";
import { STANDIN_TOKEN } from "../../../../../tests/standins/fixtures";
import { createServiceStandin } from "../../../../../tests/standins/service";
import { awaitsProvider, connectStatusSchema, payoutStatus, type ConnectStatus, type OnboardingStatus } from "./connect-record";
import { isProviderAddress, LOGIN_LINK_PATH, ONBOARDING_LINK_PATH, openProviderLink } from "./connect-links";
import { fetchConnectStatus } from "./connect-status";

const flags = { chargesEnabled: false, payoutsEnabled: false, detailsSubmitted: false };

describe("payout status", () => {
  it.each<[string, ConnectStatus, OnboardingStatus, boolean]>([
    ["no account", flags, "not_connected", false],
    ["an empty account id", { ...flags, accountId: "" }, "not_connected", false],
    ["an account without charges", { ...flags, accountId: "acct_1" }, "action_required", true],
    ["an account with details but no charges", { ...flags, accountId: "acct_1", detailsSubmitted: true }, "action_required", true],
    ["charges enabled", { ...flags, accountId: "acct_1", chargesEnabled: true }, "active", false],
    ["the service's own word over the flags", { ...flags, accountId: "acct_1", onboardingStatus: "verification_pending" }, "verification_pending", true],
  ])("reads %s", (_name, status, shown, waiting) => {
    expect(payoutStatus(status)).toBe(shown);
    expect(awaitsProvider(status)).toBe(waiting);
  });

  it("accepts the stand-in's four account states", () => {
    for (const state of Object.values(CONNECT_STATES)) expect(connectStatusSchema.safeParse(state).error).toBeUndefined();
  });
});

describe("provider addresses", () => {
  it.each<[string, boolean]>([
    ["https://connect.stripe.example/setup/x", true],
    ["http://connect.stripe.example/setup/x", false],
    ["file:///etc/passwd", false],
    ["javascript:alert(1)", false],
    ["connect.stripe.example/setup", false],
  ])("opens %s: %s", (url, opened) => {
    expect(isProviderAddress(url)).toBe(opened);
  });
});

describe("provider links against the stand-in", () => {
  const standin = createServiceStandin();
  const client = createApiClient({ baseUrl: "http://127.0.0.1:9", getToken: async () => STANDIN_TOKEN });
  const original = globalThis.fetch;
  const opened: unknown[] = [];
  beforeAll(() => {
    globalThis.fetch = standin.fetch;
    window.__LUMENFOLD_IPC__ = {
      invoke: vi.fn(async (command: string, args: unknown) => {
        opened.push({ command, args });
        return null;
      }),
      listen: vi.fn(),
      convertFileSrc: (path: string) => path,
    };
  });
  afterAll(() => {
    globalThis.fetch = original;
    delete window.__LUMENFOLD_IPC__;
  });

  it("posts an empty object for each link and opens only an https one", async () => {
    expect((await fetchConnectStatus(client)).chargesEnabled).toBe(true);
    await openProviderLink(client, LOGIN_LINK_PATH);
    expect(opened).toEqual([{ command: "shell:opener|open_url", args: { url: PROVIDER_LINKS.login } }]);

    earningsStateOf(standin.state).onboardingUrl = PROVIDER_LINKS.insecure;
    await expect(openProviderLink(client, ONBOARDING_LINK_PATH)).rejects.toThrow("not https");
    expect(opened).toHaveLength(1);
    const posts = standin.requests.filter((r) => r.method === "POST").map((r) => [r.path, r.body]);
    expect(posts).toEqual([
      [LOGIN_LINK_PATH, {}],
      [ONBOARDING_LINK_PATH, {}],
    ]);
  });
});
