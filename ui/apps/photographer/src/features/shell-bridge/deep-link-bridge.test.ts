import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import {
  attachDeepLinkBridge,
  createDeepLinkQueue,
  HANDLED_LINKS_KEY,
  handledLinkDigest,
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

  it("routes a magic link once across the start links and the event, and stores only its digest", async () => {
    const navigate = vi.fn();
    const link = "lumenfold://auth/verify?token=secret-token&email=a%40b.c";
    await routeDeepLinks([link], "getCurrent", "lumenfold", navigate);
    await routeDeepLinks([link], "onOpenUrl", "lumenfold", navigate);
    expect(navigate).toHaveBeenCalledTimes(1);
    expect(navigate).toHaveBeenCalledWith({ to: "/auth/verify", search: { token: "secret-token", email: "a@b.c" } });
    const register = sessionStorage.getItem(HANDLED_LINKS_KEY) ?? "";
    expect(JSON.parse(register)).toEqual([await handledLinkDigest(link)]);
    expect(register).not.toContain("secret-token");
    expect(register).not.toContain("a%40b.c");
  });

  it("digests with SHA-256", async () => {
    expect(await handledLinkDigest("abc")).toBe("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  });

  it("routes a link delivered twice at the same moment once", async () => {
    const navigate = vi.fn();
    const route = createDeepLinkQueue("lumenfold", navigate);
    const link = "lumenfold://oauth/callback?code=c&state=s";
    await Promise.all([route([link], "onOpenUrl"), route([link], "getCurrent")]);
    expect(navigate).toHaveBeenCalledTimes(1);
  });

  it("navigates to the sign-in page for every signed-out link", async () => {
    const navigate = vi.fn();
    await routeDeepLinks(["lumenfold://oauth/signed-out", "lumenfold://oauth/signed-out"], "onOpenUrl", "lumenfold", navigate);
    expect(navigate.mock.calls).toEqual([[{ to: "/login" }], [{ to: "/login" }]]);
  });

  it("keeps the ten most recent links", async () => {
    const links = Array.from({ length: 12 }, (_, i) => `lumenfold://oauth/callback?code=${i}&state=s`);
    await routeDeepLinks(links, "onOpenUrl", "lumenfold", vi.fn());
    const digests = await Promise.all(links.map(handledLinkDigest));
    expect(JSON.parse(sessionStorage.getItem(HANDLED_LINKS_KEY) ?? "[]")).toEqual(digests.slice(2));
  });

  it("counts a link as new when the register is unreadable", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    sessionStorage.setItem(HANDLED_LINKS_KEY, '{"not":"an array"}');
    const navigate = vi.fn();
    await routeDeepLinks(["lumenfold://oauth/callback?code=c&state=s"], "getCurrent", "lumenfold", navigate);
    expect(navigate).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith("[deep-link-bridge] Could not read the handled deep-link register", expect.anything());
    warn.mockRestore();
  });

  it("ignores a link of another environment's scheme without logging it", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const navigate = vi.fn();
    await routeDeepLinks(["lumenfold-qa://oauth/signed-out"], "onOpenUrl", "lumenfold", navigate);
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
    await new Promise((resolve) => setTimeout(resolve, 10));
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
