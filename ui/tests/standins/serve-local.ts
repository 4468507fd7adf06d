/// <reference types="node" />
// Serves the stand-ins of a local build until it is stopped (SIGINT or
// SIGTERM), printing each sign-in link the identity stand-in would mail:
//   vite-node tests/standins/serve-local.ts -- --service-port 8787 --identity-port 8788 [--scheme lumenfold]
//     [--models-dir build/release/standin-models]
// With --models-dir the service stand-in serves the stand-in face models the
// build wrote there, and its model manifest lists them.
// One line "stand-ins ready: service URL, identity URL" tells the caller the
// ports are open.
import { startLocalStandins } from "./local-standins";

function option(name: string, fallback: string): string {
  const at = process.argv.indexOf(`--${name}`);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : fallback;
}

function port(name: string, fallback: string): number {
  const text = option(name, fallback);
  const value = Number(text);
  if (!/^\d{1,5}$/.test(text) || value < 1 || value > 65535) {
    console.error(`serve-local: --${name} must be a port number, not "${text}"`);
    process.exit(2);
  }
  return value;
}

const standins = await startLocalStandins({
  servicePort: port("service-port", "8787"),
  identityPort: port("identity-port", "8788"),
  scheme: option("scheme", "lumenfold"),
  printLinks: true,
  modelsDir: option("models-dir", "") || undefined,
}).catch((error: unknown) => {
  console.error(`serve-local: cannot listen: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
});
console.log(`stand-ins ready: service ${standins.serviceUrl}, identity ${standins.identityUrl}`);

let stopping = false;
const stop = () => {
  if (stopping) return;
  stopping = true;
  void standins.close().then(() => process.exit(0));
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
