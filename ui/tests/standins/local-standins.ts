/// <reference types="node" />
// The stand-ins a local build talks to, as one pair: the identity stand-in on
// the build's identity host, and the service stand-in on the build's service
// address together with the service's desktop Google callback page (which
// the identity stand-in draws). Tokens of the identity stand-in are the
// bearers the service stand-in accepts.
import type { HttpBindings } from "@hono/node-server";
import { Hono } from "hono";

import { createIdentityStandin, type IdentityStandin } from "./identity";
import { listenOnLoopback } from "./listen";
import { loadServedModels } from "./onboarding-routes";
import { createServiceStandin, type ServiceStandin } from "./service";

export interface LocalStandinOptions {
  servicePort: number;
  identityPort: number;
  /** The deep-link scheme of the build ("lumenfold" for a local build). */
  scheme?: string;
  /** Prints each link the identity stand-in would mail. */
  printLinks?: boolean;
  /** The folder of the stand-in face models the build wrote (its standin-models); none: the manifest fixture. */
  modelsDir?: string;
}

export interface LocalStandins {
  identity: IdentityStandin;
  service: ServiceStandin;
  serviceUrl: string;
  identityUrl: string;
  close(): Promise<void>;
}

/** The service address's answers: the callback page from the identity stand-in, the rest from the service stand-in. */
export function serviceFront(identity: IdentityStandin, service: ServiceStandin) {
  const front = new Hono<{ Bindings: Partial<HttpBindings> }>();
  front.all("/desktop-auth/*", (c) => identity.app.fetch(c.req.raw));
  front.all("*", (c) => service.app.fetch(c.req.raw, c.env));
  return front;
}

export async function startLocalStandins(options: LocalStandinOptions): Promise<LocalStandins> {
  const identity = createIdentityStandin({ scheme: options.scheme ?? "lumenfold", printLinks: options.printLinks === true });
  const service = createServiceStandin({ servedModels: options.modelsDir === undefined ? [] : loadServedModels(options.modelsDir) });
  const identityServer = await identity.listen(options.identityPort);
  let serviceServer;
  try {
    serviceServer = await listenOnLoopback(serviceFront(identity, service).fetch, options.servicePort);
  } catch (error) {
    await identityServer.close();
    throw error;
  }
  return {
    identity,
    service,
    serviceUrl: serviceServer.url,
    identityUrl: identityServer.url,
    close: async () => {
      await Promise.all([serviceServer.close(), identityServer.close()]);
    },
  };
}
