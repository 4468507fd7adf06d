#!/usr/bin/env node
// A loopback stand-in of the release host for the self-updater: it makes a
// signing key of its own, signs the given archive the way the release process
// does (minisign, prehashed Ed25519, with a trusted comment), and serves the
// feed and the archive on 127.0.0.1. Only a local build reads a feed address
// and key from its environment; point it here with the two lines printed at
// start:
//   node ui/tests/standins/update-feed.mjs --archive app.zip --version 0.14.0 [--port N]
//   LUMENFOLD_UPDATE_FEED_URL=http://127.0.0.1:N/latest.json
//   LUMENFOLD_UPDATE_PUBKEY=<Base64 of the public-key file>
import { createHash, generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { pathToFileURL } from "node:url";

const b64 = (bytes) => Buffer.from(bytes).toString("base64");

/** A minisign key pair: the Ed25519 keys and an 8-byte key id. */
export function makeSigningKey() {
  const { publicKey, privateKey } = generateKeyPairSync("ed25519");
  const raw = publicKey.export({ format: "der", type: "spki" }).subarray(-32);
  const keyId = randomBytes(8);
  const keyLine = b64(Buffer.concat([Buffer.from("Ed"), keyId, raw]));
  return {
    privateKey,
    keyId,
    /** The Base64 of the public-key file, as the application context holds it. */
    pubkey: b64(`untrusted comment: minisign public key ${keyId.toString("hex").toUpperCase()}\n${keyLine}\n`),
  };
}

/** The Base64 of the minisign signature file of `file`, as the feed carries it. */
export function signFile(key, file, trustedComment = `timestamp:${Math.floor(Date.now() / 1000)}\tfile:update.zip`) {
  const digest = createHash("blake2b512").update(file).digest();
  const signature = sign(null, digest, key.privateKey);
  const global = sign(null, Buffer.concat([signature, Buffer.from(trustedComment)]), key.privateKey);
  const sigLine = b64(Buffer.concat([Buffer.from("ED"), key.keyId, signature]));
  return b64(
    `untrusted comment: signature from minisign secret key\n${sigLine}\ntrusted comment: ${trustedComment}\n${b64(global)}\n`,
  );
}

/** Serves the feed of `version` and its signed archive; resolves with the addresses and the key. */
export function serveUpdateFeed({ archive, version, port = 0, key = makeSigningKey() }) {
  const signature = signFile(key, archive);
  const server = createServer((request, response) => {
    const path = new URL(request.url ?? "/", "http://127.0.0.1").pathname;
    const origin = `http://127.0.0.1:${server.address().port}`;
    if (request.method === "GET" && path === "/latest.json") {
      const feed = { version, url: `${origin}/app.zip`, signature, notes: "Stand-in release", pub_date: new Date().toISOString() };
      response.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify(feed));
    } else if (request.method === "GET" && path === "/app.zip") {
      response.writeHead(200, { "content-type": "application/zip", "content-length": archive.length }).end(archive);
    } else {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    server.listen(port, "127.0.0.1", () => {
      resolve({
        feedUrl: `http://127.0.0.1:${server.address().port}/latest.json`,
        pubkey: key.pubkey,
        close: () => new Promise((done) => server.close(() => done())),
      });
    });
  });
}

function option(args, name) {
  const at = args.indexOf(name);
  return at === -1 ? undefined : args[at + 1];
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  const args = process.argv.slice(2);
  const archivePath = option(args, "--archive");
  const version = option(args, "--version");
  if (archivePath === undefined || version === undefined) {
    console.error("usage: update-feed.mjs --archive PATH --version X.Y.Z [--port N]");
    process.exit(2);
  }
  const served = await serveUpdateFeed({ archive: readFileSync(archivePath), version, port: Number(option(args, "--port") ?? 0) });
  console.log(`LUMENFOLD_UPDATE_FEED_URL=${served.feedUrl}`);
  console.log(`LUMENFOLD_UPDATE_PUBKEY=${served.pubkey}`);
}
