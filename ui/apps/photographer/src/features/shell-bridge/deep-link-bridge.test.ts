import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  attachDeepLinkBridge,
  HANDLED_LINKS_KEY,
  NEW_URL_EVENT,
  parseDeepLink,
  routeDeepLinks,
  type DeepLinkNavigation,
} from "./deep-link-bridge";
import type { ShellIpc } from "./shell";

describe("parseDeepLink", () => {
  it.each([
    ["lumenfold://auth/verify?token=t&email=a%40b.c", { kind: "magic-link", token: "t", email: "a@b.c" }],
    ["lumenfold://auth/verify?token=t", null],
    ["lumenfold://oauth/callback?code=c&state=s", { kind: "oauth-callback", code: "c", state: "s" }],
    ["lumenfold://oauth/callback?state=s&error=linked_retry", { kind: "oauth-linked-retry", state: "s" }],
    ["lumenfold://oauth/callback?code=c&state=s&error=linked_retry", { kind: "oauth-callback", code: "c", state: "s" }],
    ["lumenfold://oauth/callback?state=s", null],
    ["lumenfold://oauth/signed-out", { kind: "oauth-signed-out" }],
    ["lumenfold-qa://oauth/signed-out", null],
    ["lumenfold://elsewhere/verify", null],
    ["not a url", null],
  ])("%s", (link, expected) => {
    expect(parseDeepLink(link, "lumenfold")).toEqual(expected);
  });
});

describe("routeDeepLinks", () => {
  beforeEach(() => sessionStorage.clear());

  it("routes a magic link once across the start links and the event", () => {
    const navigate = vi.fn();
    const link = "lumenfold://auth/verify?token=t&email=a%40b.c";
    routeDeepLinks([link], "getCurrent", "lumenfold", navigate);
    routeDeepLinks([link], "onOpenUrl", "lumenfold", navigate);
    expect(navigate).toHaveBeenCalledTimes(1);
    expect(navigate).toHaveBeenCalledWith({ to: "/auth/verify", search: { token: "t", email: "a@b.c" } });
    expect(JSON.parse(sessionStorage.getItem(HANDLED_LINKS_KEY) ?? "[]")).toEqual([link]);
  });

  it("navigates to the sign-in page for every signed-out link", () => {
    const navigate = vi.fn();
    routeDeepLinks(["lumenfold://oauth/signed-out", "lumenfold://oauth/signed-out"], "onOpenUrl", "lumenfold", navigate);
    expect(navigate.mock.calls).toEqual([[{ to: "/login" }], [{ to: "/login" }]]);
  });

  it("keeps the ten most recent links", () => {
    const links = Array.from({ length: 12 }, (_, i) => `lumenfold://oauth/callback?code=${i}&state=s`);
    routeDeepLinks(links, "onOpenUrl", "lumenfold", vi.fn());
    expect(JSON.parse(sessionStorage.getItem(HANDLED_LINKS_KEY) ?? "[]")).toEqual(links.slice(2));
  });

  it("counts a link as new when the register is unreadable", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    sessionStorage.setItem(HANDLED_LINKS_KEY, '{"not":"an array"}');
    const navigate = vi.fn();
    routeDeepLinks(["lumenfold://oauth/callback?code=c&state=s"], "getCurrent", "lumenfold", navigate);
    expect(navigate).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith("[deep-link-bridge] Could not read the handled deep-link register", expect.anything());
    warn.mockRestore();
  });

  it("ignores a link of another environment's scheme without logging it", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const navigate = vi.fn();
    routeDeepLinks(["lumenfold-qa://oauth/signed-out"], "onOpenUrl", "lumenfold", navigate);
    expect(navigate).not.toHaveBeenCalled();
    expect(warn).toHaveBeenCalledWith("[deep-link-bridge] Ignoring unrecognized deep link");
    warn.mockRestore();
  });
});

describe("attachDeepLinkBridge", () => {
  afterEach(() => {
    delete window.__LUMENFOLD_IPC__;
    sessionStorage.clear();
  });

  it("subscribes first, then routes the start links; a repeat by event is skipped", async () => {
    const link = "lumenfold://auth/verify?token=t&email=e";
    const order: string[] = [];
    let deliver: ((e: { event: string; payload: unknown }) => void) | undefined;
    window.__LUMENFOLD_IPC__ = {
      invoke: (command) => {
        order.push(command);
        return Promise.resolve([link]);
      },
      listen: (event, handler) => {
        order.push(`listen ${event}`);
        deliver = handler as typeof deliver;
        return Promise.resolve(() => {});
      },
      convertFileSrc: (p) => p,
    } satisfies ShellIpc;
    const routes: DeepLinkNavigation[] = [];
    await attachDeepLinkBridge((n) => routes.push(n), "lumenfold");
    deliver?.({ event: NEW_URL_EVENT, payload: [link] });
    expect(order).toEqual([`listen ${NEW_URL_EVENT}`, "shell:deep-link|get_current"]);
    expect(routes).toEqual([{ to: "/auth/verify", search: { token: "t", email: "e" } }]);
  });

  it("does nothing outside the shell", async () => {
    const navigate = vi.fn();
    const detach = await attachDeepLinkBridge(navigate, "lumenfold");
    detach();
    expect(navigate).not.toHaveBeenCalled();
  });
});
