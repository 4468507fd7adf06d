import { createLogger, resetLogBusForTests } from "@lumenfold/workspace-core";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { PHOTOGRAPHER_ID, STANDIN_TOKEN } from "../../../../../tests/standins/fixtures";
import { createServiceStandin, type ServiceStandin } from "../../../../../tests/standins/service";
import { platformOf, startLogShipper, type LogShipper, type ShipperSession } from "./log-shipper";

const BASE = "http://service.test";
let standin: ServiceStandin;
let keepalive: boolean[];
let shipper: LogShipper | undefined;
let visibility: DocumentVisibilityState;

const fetchThroughStandin: typeof fetch = (input, init) => {
  keepalive.push(init?.keepalive === true);
  return standin.fetch(input, init);
};

function start(session: ShipperSession = {}, beacon: ((url: string, data: Blob) => boolean) | null = null, inShell = false) {
  shipper = startLogShipper({
    apiBaseUrl: BASE,
    inShell,
    session: () => session,
    userAgent: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15",
    fetch: fetchThroughStandin,
    beacon,
  });
  return shipper;
}

function hide() {
  visibility = "hidden";
  document.dispatchEvent(new Event("visibilitychange"));
}

function blobText(blob: Blob): Promise<string> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.readAsText(blob);
  });
}

const signedIn: ShipperSession = { userId: PHOTOGRAPHER_ID, getToken: async () => STANDIN_TOKEN };
const log = createLogger("shipper-test");
const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

beforeEach(() => {
  resetLogBusForTests();
  standin = createServiceStandin();
  keepalive = [];
  visibility = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => visibility);
  for (const level of ["info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(async () => {
  await shipper?.stop();
  shipper = undefined;
  vi.restoreAllMocks();
});

describe("log shipper", () => {
  it("ships anonymously what was logged before it attached, and live warnings", async () => {
    log.error("start-up failed");
    log.info("not shipped");
    const s = start();
    log.warn("later");
    await s.flush();
    expect(standin.state.logBatches).toHaveLength(1);
    const [{ anonymous, authorization, batch }] = standin.state.logBatches as [typeof standin.state.logBatches[0]];
    expect([anonymous, authorization]).toEqual([true, undefined]);
    expect(batch).toMatchObject({ source: "photographer-web", platform: "web", appVersion: "0.13.0", droppedCount: 0 });
    expect(batch.photographerId).toBeUndefined();
    expect(batch.records.map((r) => [r.level, r.message])).toEqual([
      ["error", "start-up failed"],
      ["warn", "later"],
    ]);
  });

  it("ships signed in with the token and the photographer's id", async () => {
    const s = start(signedIn, null, true);
    log.warn("w", { engagementId: "e1" });
    await s.flush();
    const { anonymous, authorization, batch } = standin.state.logBatches[0]!;
    expect([anonymous, authorization]).toEqual([false, `Bearer ${STANDIN_TOKEN}`]);
    expect(batch).toMatchObject({ source: "photographer-desktop", platform: "linux", photographerId: PHOTOGRAPHER_ID });
    expect(standin.requests[0]!.url).toBe(`${BASE}/api/client-logs`);
  });

  it("leaves out a user id that is not a UUID", async () => {
    const s = start({ userId: "local-user", getToken: async () => STANDIN_TOKEN });
    log.warn("w");
    await s.flush();
    expect(standin.state.logBatches[0]!.batch.photographerId).toBeUndefined();
  });

  it("flushes at once after a fatal record", async () => {
    start();
    log.fatal("root crashed");
    await settle();
    expect(standin.state.logBatches[0]!.batch.records[0]).toMatchObject({ level: "fatal", message: "root crashed" });
  });

  // A hidden page: the beacon serves the anonymous path only; a refusing or
  // throwing beacon falls back to a keep-alive request; signed in, the
  // keep-alive request carries the token.
  it.each<[string, ShipperSession, "accept" | "refuse" | "throw", boolean, boolean]>([
    ["anonymous, beacon accepts", {}, "accept", true, false],
    ["anonymous, beacon refuses", {}, "refuse", true, true],
    ["anonymous, beacon throws", {}, "throw", true, true],
    ["signed in", signedIn, "accept", false, true],
  ])("ships from a hidden page: %s", async (_name, session, behaviour, beaconUsed, requestSent) => {
    const beacon = vi.fn((_url: string, _data: Blob) => {
      if (behaviour === "throw") throw new TypeError("Beacons are not allowed");
      return behaviour === "accept";
    });
    start(session, beacon);
    log.warn("before hiding");
    hide();
    await settle();
    expect(beacon.mock.calls.length > 0).toBe(beaconUsed);
    if (beaconUsed) {
      const [url, data] = beacon.mock.calls[0]!;
      expect(url).toBe(`${BASE}/api/client-logs/anon`);
      expect(data.type).toBe("application/json");
      expect(JSON.parse(await blobText(data)).records[0].message).toBe("before hiding");
    }
    expect(keepalive).toEqual(requestSent ? [true] : []);
    expect(standin.state.logBatches).toHaveLength(requestSent ? 1 : 0);
    if (requestSent) {
      expect(standin.state.logBatches[0]!.authorization).toBe(session.userId ? `Bearer ${STANDIN_TOKEN}` : undefined);
    }
  });

  it("counts a refused batch as dropped and reports it with the next", async () => {
    const s = start();
    standin.fault("POST", "/api/client-logs/anon", { status: 503, times: 1 });
    log.warn("lost");
    log.warn("lost too");
    await s.flush();
    log.warn("delivered");
    await s.flush();
    expect(standin.state.logBatches.map((b) => [b.batch.droppedCount, b.batch.records.length])).toEqual([[2, 1]]);
  });

  it("flushes when stopped and then detaches", async () => {
    const s = start();
    log.warn("last words");
    await s.stop();
    shipper = undefined;
    log.warn("after");
    await settle();
    expect(standin.state.logBatches.flatMap((b) => b.batch.records.map((r) => r.message))).toEqual(["last words"]);
  });

  it.each<[boolean, string, string]>([
    [false, "Macintosh", "web"],
    [true, "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", "macos"],
    [true, "Mozilla/5.0 (Windows NT 10.0)", "windows"],
    [true, "Mozilla/5.0 (X11; Linux x86_64)", "linux"],
    [true, "Mozilla/5.0 (X11; FreeBSD)", "unknown"],
  ])("names the platform: in the shell %s, %s", (inShell, agent, platform) => {
    expect(platformOf(inShell, agent)).toBe(platform);
  });
});
