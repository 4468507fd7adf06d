// Serving a stand-in on 127.0.0.1, on the given port or a free one.
import { serve } from "@hono/node-server";

export interface Listening {
  url: string;
  /** Drops the open connections and stops listening. */
  close(): Promise<void>;
}

export function listenOnLoopback(fetch: Parameters<typeof serve>[0]["fetch"], port = 0): Promise<Listening> {
  return new Promise((resolve, reject) => {
    const server = serve({ fetch, port, hostname: "127.0.0.1" }, (info) => {
      resolve({
        url: `http://127.0.0.1:${info.port}`,
        close: () =>
          new Promise<void>((done) => {
            if ("closeAllConnections" in server) server.closeAllConnections();
            server.close(() => done());
          }),
      });
    });
    server.once("error", reject);
  });
}
