// Ships the interface's warnings, errors and fatal records to the service's
// client-log endpoints in batches: signed in with the photographer's token,
// otherwise on the anonymous path, so that start-up and sign-in failures
// still reach support.
import {
  buildShippedRecord,
  createLogBatcher,
  subscribeLogRecords,
  type LogBatcher,
  type LogRecord,
  type ShippedRecord,
} from "@lumenfold/workspace-core";

export const APP_VERSION = "0.13.0";

export type ClientPlatform = "web" | "macos" | "windows" | "linux" | "unknown";

export interface ShipperSession {
  userId?: string | null;
  getToken?: () => Promise<string | null | undefined>;
}

export interface LogShipperOptions {
  /** `apiBaseUrlForWebview`; empty sends to the page's own origin. */
  apiBaseUrl: string;
  inShell: boolean;
  /** Who is signed in at the moment of sending. */
  session: () => ShipperSession;
  userAgent?: string;
  /** Overrides for tests; the platform's own by default. */
  fetch?: typeof fetch;
  beacon?: ((url: string, data: Blob) => boolean) | null;
  document?: Document;
  window?: Window;
}

export interface LogShipper {
  flush(): Promise<void>;
  /** Detaches from the bus, flushes and stops. */
  stop(): Promise<void>;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
// Browsers refuse keep-alive requests whose bodies together pass 64 KiB; a
// larger batch goes as an ordinary request.
const KEEPALIVE_LIMIT = 60 * 1024;

let sessionId: string | undefined;

/** The page's session id: a random UUID, made at first use. */
export function pageSessionId(): string {
  if (sessionId === undefined) {
    const crypto = globalThis.crypto;
    if (typeof crypto?.randomUUID === "function") sessionId = crypto.randomUUID();
    else {
      const bytes = new Uint8Array(16);
      crypto.getRandomValues(bytes);
      sessionId = `sess-${Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("")}`;
    }
  }
  return sessionId;
}

export function platformOf(inShell: boolean, userAgent: string): ClientPlatform {
  if (!inShell) return "web";
  if (userAgent.includes("Macintosh") || userAgent.includes("Mac OS X")) return "macos";
  if (userAgent.includes("Windows")) return "windows";
  if (userAgent.includes("Linux")) return "linux";
  return "unknown";
}

function endpoint(apiBaseUrl: string, path: string): string {
  if (apiBaseUrl === "") return path;
  try {
    return new URL(path, apiBaseUrl).toString();
  } catch {
    return path;
  }
}

export function startLogShipper(options: LogShipperOptions): LogShipper {
  const doc = options.document ?? document;
  const win = options.window ?? window;
  const send = options.fetch ?? ((input, init) => fetch(input, init));
  const beacon =
    options.beacon !== undefined
      ? options.beacon
      : typeof navigator !== "undefined" && typeof navigator.sendBeacon === "function"
        ? (url: string, data: Blob) => navigator.sendBeacon(url, data)
        : null;
  const source = options.inShell ? "photographer-desktop" : "photographer-web";
  const platform = platformOf(options.inShell, options.userAgent ?? navigator.userAgent);

  async function transport(records: LogRecord[], droppedCount: number): Promise<void> {
    const shipped = records.map(buildShippedRecord).filter((r): r is ShippedRecord => r !== undefined);
    if (shipped.length === 0) return;
    const session = options.session();
    const signedIn = typeof session.userId === "string" && session.userId !== "";
    const body: Record<string, unknown> = {
      source,
      appVersion: APP_VERSION,
      platform,
      sessionId: pageSessionId(),
      clientTimestamp: new Date().toISOString(),
      records: shipped,
      droppedCount,
    };
    if (signedIn && source.startsWith("photographer") && UUID.test(session.userId!)) {
      body.photographerId = session.userId;
    }
    const json = JSON.stringify(body);
    const url = endpoint(options.apiBaseUrl, signedIn ? "/api/client-logs" : "/api/client-logs/anon");
    const hidden = doc.visibilityState === "hidden";

    // A beacon carries no Authorization header: it serves the anonymous path only.
    if (hidden && !signedIn && beacon !== null) {
      try {
        if (beacon(url, new Blob([json], { type: "application/json" }))) return;
      } catch {
        // A throwing beacon counts as a refusal: the request below goes instead.
      }
    }
    const headers: Record<string, string> = { "Content-Type": "application/json" };
    if (signedIn) {
      const token = await session.getToken?.();
      if (token) headers.Authorization = `Bearer ${token}`;
    }
    const response = await send(url, {
      method: "POST",
      headers,
      body: json,
      keepalive: hidden && json.length <= KEEPALIVE_LIMIT,
    });
    if (response.status < 200 || response.status > 299) {
      throw new Error(`client-logs ingest failed with status ${response.status}`);
    }
  }

  const batcher: LogBatcher = createLogBatcher({ transport });
  const detach = subscribeLogRecords((record) => {
    if (record.level !== "warn" && record.level !== "error" && record.level !== "fatal") return;
    batcher.enqueue(record);
    if (record.level === "fatal") void batcher.flush();
  });
  const onPageHide = () => void batcher.flush();
  const onVisibility = () => {
    if (doc.visibilityState === "hidden") void batcher.flush();
  };
  win.addEventListener("pagehide", onPageHide);
  doc.addEventListener("visibilitychange", onVisibility);

  return {
    flush: () => batcher.flush(),
    async stop() {
      detach();
      win.removeEventListener("pagehide", onPageHide);
      doc.removeEventListener("visibilitychange", onVisibility);
      await batcher.flush();
      batcher.stop();
    },
  };
}
