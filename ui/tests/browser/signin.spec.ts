/// <reference types="node" />
// The sign-in screens against the identity stand-in on loopback: the e-mailed
// link from request to a signed-in session, refused and failed links, sign-up
// with the terms box, the resend countdown, and Google sign-in inside the
// (fake) desktop shell with the core's pending store.
import type { Locator, Page } from "@playwright/test";

import { createIdentityStandin, STANDIN_CLIENT_ID, STANDIN_POOL_ID, type IdentityStandin } from "../standins/identity";
import { NEW_URL_EVENT } from "../../apps/photographer/src/features/shell-bridge/deep-link-bridge";
import { expect, expectAccessible, test as base } from "./harness";
import type { FakeCore } from "./fake-core";

interface SigninFixtures {
  identity: IdentityStandin;
  identityUrl: string;
  /** Opens a path of the sign-in page with the stand-ins' addresses in place. */
  open(path: string): Promise<void>;
}

const test = base.extend<SigninFixtures, { identityServer: { standin: IdentityStandin; url: string } }>({
  identityServer: [
    async ({}, use) => {
      const standin = createIdentityStandin();
      const server = await standin.listen();
      await use({ standin, url: server.url });
      await server.close();
    },
    { scope: "worker" },
  ],
  identity: async ({ identityServer }, use) => {
    identityServer.standin.reset();
    await use(identityServer.standin);
  },
  identityUrl: async ({ identityServer }, use) => use(identityServer.url),
  open: async ({ page, identityServer, consoleGuard }, use) => {
    const signinUrl = process.env.LF_SIGNIN_URL;
    if (signinUrl === undefined) throw new Error("the sign-in page is not served (global setup did not run)");
    // The browser reports each refused answer of the identity stand-in itself.
    consoleGuard.allow(/Failed to load resource/);
    await page.addInitScript(
      (settings) => {
        window.__LF_SIGNIN_HARNESS__ = settings;
      },
      {
        apiUrl: `http://127.0.0.1:${process.env.LF_STANDIN_PORT}`,
        identityHost: identityServer.url.slice("http://".length),
        clientId: STANDIN_CLIENT_ID,
        poolId: STANDIN_POOL_ID,
      },
    );
    await use(async (path) => {
      await page.goto(`${signinUrl}${path}`);
    });
  },
});

async function requestLink(page: Page, email: string) {
  await page.getByRole("textbox", { name: "Email address" }).fill(email);
  await page.getByRole("button", { name: "Email me a sign-in link" }).click();
  await expect(page.getByRole("heading", { name: "Check your email" })).toBeVisible();
}

/** The events the page's (recording) analytics client has sent. */
async function sentEvents(page: Page): Promise<{ event: string; properties?: Record<string, unknown> }[]> {
  return page.evaluate(() => JSON.parse(localStorage.getItem("harness:analytics") ?? "[]"));
}

/** The subject of the ID token in the identity client's stored session. */
function signedInUserId(page: Page): Promise<string> {
  return page.evaluate((clientId) => {
    const prefix = `CognitoIdentityServiceProvider.${clientId}`;
    const idToken = localStorage.getItem(`${prefix}.${localStorage.getItem(`${prefix}.LastAuthUser`)}.idToken`) ?? "";
    return JSON.parse(atob(idToken.split(".")[1]!.replace(/-/g, "+").replace(/_/g, "/"))).sub as string;
  }, STANDIN_CLIENT_ID);
}

function verifyPath(identity: IdentityStandin): string {
  const mail = identity.mailed.at(-1)!;
  return `/auth/verify?${new URLSearchParams({ token: mail.token, email: mail.email }).toString()}`;
}

test.describe("the e-mailed sign-in link", () => {
  test("from /login to a signed-in session on the return path", async ({ page, open, identity }) => {
    await open("/login?next=%2Fdashboard%2Forders%3Ftab%3D2");
    await expect(page.getByRole("textbox", { name: "Email address" })).toBeFocused();
    await requestLink(page, "  ana@example.com ");
    await expect(page.getByText("ana@example.com", { exact: true })).toBeVisible();
    expect(identity.mailed.map((m) => [m.email, m.purpose])).toEqual([["ana@example.com", "photographer-login"]]);
    await open(verifyPath(identity));
    await expect(page.getByTestId("home")).toHaveText("signed in as ana@example.com");
    expect(new URL(page.url()).pathname + new URL(page.url()).search).toBe("/dashboard/orders?tab=2");
    const loggedIn = [{ event: "user_logged_in", properties: { userId: await signedInUserId(page), role: "photographer" } }];
    expect(await sentEvents(page)).toEqual(loggedIn);
    // A reload keeps the session from the identity client's own store, and a restore is no new sign-in.
    await page.reload();
    await expect(page.getByTestId("home")).toHaveText("signed in as ana@example.com");
    expect(await sentEvents(page)).toEqual(loggedIn);
  });

  test("a blank address is refused before anything is sent", async ({ page, open, identity }) => {
    await open("/login");
    await page.getByRole("button", { name: "Email me a sign-in link" }).click();
    await expect(page.getByText("Enter your email address.")).toBeVisible();
    expect(identity.calls).toEqual([]);
  });

  test("a refused link cannot be used; a failing service reads as failed", async ({ page, open, identity, consoleGuard }) => {
    consoleGuard.allow(/Magic-link verification failed|Failed to restore session/);
    await open("/auth/verify?token=not-a-token&email=ana%40example.com");
    await expect(page.getByRole("heading", { name: "This link can't be used" })).toBeVisible();
    await expect(page.getByText("links last 30 minutes")).toBeVisible();

    identity.refuse({ on: "any", kind: "internal" });
    await open("/auth/verify?token=t&email=ben%40example.com");
    await expect(page.getByRole("heading", { name: "We couldn't verify your link" })).toBeVisible();
    await page.getByRole("link", { name: "Request a new link" }).click();
    await expect(page.getByRole("heading", { name: "Sign in" })).toBeVisible();
  });

  test("a link without its parts shows the incomplete-link panel", async ({ page, open }) => {
    await open("/auth/verify?token=t");
    await expect(page.getByRole("heading", { name: "This link is incomplete" })).toBeVisible();
  });

  test("a rejected request shows the generic error", async ({ page, open, identity, consoleGuard }) => {
    consoleGuard.allow(/Magic link request failed/);
    identity.refuse({ on: "request", kind: "rejected" });
    await open("/login");
    await page.getByRole("textbox", { name: "Email address" }).fill("ana@example.com");
    await page.getByRole("button", { name: "Email me a sign-in link" }).click();
    await expect(page.getByText("Something went wrong. Please try again.")).toBeVisible();
  });
});

test("sign-up needs the terms box and stages the acceptance", async ({ page, open, identity }) => {
  await open("/signup?email=Cy%40example.com");
  const box = page.getByRole("checkbox", { name: "Accept terms of service" });
  await expect(page.getByText("Accept the Terms of Service to continue.")).toBeVisible();
  await page.getByRole("button", { name: "Create account with email" }).click();
  await expect(box).toBeFocused();
  expect(identity.calls).toEqual([]);

  await page.getByRole("button", { name: "Terms of Service" }).first().click();
  const dialog = page.getByRole("dialog", { name: "Terms of Service" });
  await expect(dialog.getByRole("group", { name: "Terms of Service text" })).toContainText("tos-2026-05");
  await dialog.getByRole("button", { name: "Close" }).click();

  await box.check();
  await expect(page.getByRole("textbox", { name: "Email address" })).toHaveValue("Cy@example.com");
  await page.getByRole("button", { name: "Create account with email" }).click();
  await expect(page.getByRole("heading", { name: "Check your email" })).toBeVisible();
  expect(identity.mailed.at(-1)?.purpose).toBe("photographer-signup");
  const staged = await page.evaluate(() => localStorage.getItem("lumenfold:pending-tos:cy@example.com"));
  expect(JSON.parse(staged ?? "{}")).toMatchObject({ version: "tos-2026-05" });
  await expect(page.getByRole("link", { name: "Use a different email" })).toHaveAttribute("href", "/signup");
  await expect(page.getByText("You may not have an account yet")).toHaveCount(0);

  // The sign-up link completes with the login purpose and signs in.
  await open(verifyPath(identity));
  await expect(page.getByTestId("home")).toHaveText("signed in as Cy@example.com");
});

test("resend counts down 30 s, sends again and starts over", async ({ page, open, identity }) => {
  await page.clock.install();
  await open("/login");
  await requestLink(page, "dee@gmail.com");
  await expect(page.getByRole("button", { name: "Open Gmail" })).toBeVisible();
  const resend = page.getByRole("button", { name: /^Resend/ });
  await expect(resend).toHaveText("Resend in 30s");
  await expect(resend).toBeDisabled();
  await page.clock.runFor(29_000);
  await expect(resend).toHaveText("Resend in 1s");
  await page.clock.runFor(1_000);
  await expect(resend).toHaveText("Resend");
  await resend.click();
  await expect(page.getByText("We sent another link.")).toBeVisible();
  await expect(resend).toHaveText("Resend in 30s");
  expect(identity.mailed).toHaveLength(2);
});

test("inside the shell the Privacy Policy opens the service's privacy page in the system browser; a refusal is logged", async ({ page, open, installCore }) => {
  const core = await installCore({ "shell:opener|open_url": { result: null } });
  await open("/login");
  const privacy = `http://127.0.0.1:${process.env.LF_STANDIN_PORT}/privacy`;
  const link = page.getByRole("navigation", { name: "Legal" }).getByRole("link", { name: "Privacy Policy" });
  await expect(link).toHaveAttribute("href", privacy);
  await link.click();
  await expect.poll(async () => (await core.calls("shell:opener|open_url")).map((call) => call.args)).toEqual([{ url: privacy }]);
  // The window stays on its page; no second one opens.
  expect(new URL(page.url()).pathname).toBe("/login");
  expect(page.context().pages()).toHaveLength(1);

  const warnings: string[] = [];
  page.on("console", (message) => {
    if (message.type() === "warning") warnings.push(message.text());
  });
  await core.answer("shell:opener|open_url", { error: { code: "internal", message: "cannot open the URL: no handler" } });
  await link.click();
  await expect.poll(() => warnings.filter((text) => text.includes("Could not open the link"))).toHaveLength(1);
  expect(page.context().pages()).toHaveLength(1);
});

test.describe("Google sign-in inside the desktop shell", () => {
  const shellAnswers = {
    pending_oauth_write: { result: null },
    pending_oauth_count: { result: 0 },
    "shell:opener|open_url": { result: null },
  };

  /** Presses the Google button; answers with the authorize address and the written entry. */
  async function startGoogle(page: Page, core: FakeCore) {
    await page.getByRole("button", { name: "Continue with Google" }).click();
    await expect.poll(async () => (await core.calls("shell:opener|open_url")).length).toBeGreaterThan(0);
    const opened = (await core.calls("shell:opener|open_url")).at(-1)!.args as { url: string };
    const written = (await core.calls("pending_oauth_write")).at(-1)!.args as { entry: Record<string, unknown> };
    return { authorize: opened.url, entry: written.entry };
  }

  /** What the system browser does: the authorize page, then the service's callback page. */
  async function browse(identityUrl: string, authorize: string): Promise<string> {
    const first = await fetch(authorize, { redirect: "manual" });
    const callback = new URL(first.headers.get("location")!);
    const second = await fetch(`${identityUrl}${callback.pathname}${callback.search}`, { redirect: "manual" });
    return second.headers.get("location")!;
  }

  test("signs in through the callback link and goes to the return path", async ({ page, open, installCore, identityUrl }) => {
    const core = await installCore(shellAnswers);
    await open("/login?next=%2Fdashboard%2Fschools");
    const { authorize, entry } = await startGoogle(page, core);
    expect(new URL(authorize).searchParams.get("redirect_uri")).toBe(`http://127.0.0.1:${process.env.LF_STANDIN_PORT}/desktop-auth/callback`);
    await expect(page.getByRole("button", { name: "Signing you in with Google…" })).toBeDisabled();
    await core.answer("pending_oauth_take", { result: entry });
    await core.emit(NEW_URL_EVENT, [await browse(identityUrl, authorize)]);
    await expect(page.getByTestId("home")).toHaveText("signed in as google.photographer@example.com");
    expect(new URL(page.url()).pathname).toBe("/dashboard/schools");
    // Sent once, before the full page load; the reload's restore sends nothing.
    expect(await sentEvents(page)).toEqual([{ event: "user_logged_in", properties: { userId: await signedInUserId(page), role: "photographer" } }]);
  });

  for (const [name, arrange, detail] of [
    ["a refused code", (identity: IdentityStandin) => identity.refuse({ on: "token", kind: "error", status: 400, error: "invalid_grant" }), "token-exchange-rejected"],
    ["an expired entry", () => {}, "pending-expired"],
  ] as const) {
    test(`shows the error screen for ${name}`, async ({ page, open, installCore, identity, identityUrl, consoleGuard }) => {
      consoleGuard.allow(/Desktop Google sign-in/);
      const core = await installCore(shellAnswers);
      await open("/login");
      const { authorize, entry } = await startGoogle(page, core);
      arrange(identity);
      const expired = detail === "pending-expired" ? { ...entry, expiresAt: Date.now() - 1 } : entry;
      await core.answer("pending_oauth_take", { result: expired });
      await core.emit(NEW_URL_EVENT, [await browse(identityUrl, authorize)]);
      await expect(page.getByRole("heading", { name: "Sign-in failed" })).toBeVisible();
      await expect(page.getByText(detail, { exact: true })).toBeVisible();
      await page.getByRole("button", { name: "Try again" }).click();
      await expect(page.getByRole("heading", { name: "Sign in" })).toBeVisible();
    });
  }

  test("restarts after account linking and gives up once the restarts are spent", async ({ page, open, installCore, consoleGuard }) => {
    consoleGuard.allow(/Desktop Google/);
    const core = await installCore(shellAnswers);
    await open("/login");
    const { entry } = await startGoogle(page, core);
    await core.answer("pending_oauth_take", { result: entry });
    // The browser opens slowly, so the new entry can be read before the page returns to /login.
    await core.answer("shell:opener|open_url", { result: null, delayMs: 1_500 });
    await core.emit(NEW_URL_EVENT, [`lumenfold://oauth/callback?error=linked_retry&state=${entry.state as string}`]);
    await expect(page.getByText("Finishing sign-in… reopening Google in your browser")).toBeVisible();
    // After a second a new entry is written and the browser opens again with its state.
    await expect.poll(async () => (await core.calls("pending_oauth_write")).length, { timeout: 3_000 }).toBe(2);
    const writes = await core.calls("pending_oauth_write");
    const restarted = (writes.at(-1)!.args as { entry: Record<string, unknown> }).entry;
    expect(restarted.linkedRetryCount).toBe(1);
    expect(restarted.state).not.toBe(entry.state);
    await expect.poll(async () => new URL(page.url()).pathname).toBe("/login");
    await expect(page.getByRole("heading", { name: "Sign in" })).toBeVisible();

    await core.answer("pending_oauth_take", { result: { ...restarted, linkedRetryCount: 3 } });
    await core.emit(NEW_URL_EVENT, [`lumenfold://oauth/callback?error=linked_retry&state=${restarted.state as string}`]);
    await expect(page.getByText("linked-retry-exhausted", { exact: true })).toBeVisible();
  });
});

test.describe("Google sign-in callback in a plain browser", () => {
  for (const [description, heading] of [
    ["PreSignUp failed with error GOOGLE_LINK_CONFLICT: linked", "This Google account is already connected"],
    ["PreSignUp failed with error SCHOOL_ADMIN_NOT_INVITED: no invite", "This account hasn't been invited"],
    ["xx GOOGLE_SIGN_IN_USE_EMAIL_LINK", "Use your email sign-in link"],
    ["PreSignUp failed with error NOT_ONE_OF_THE_FOUR: x", "Sign-in failed"],
  ] as const) {
    test(`shows "${heading}" for ${description}`, async ({ page, open, consoleGuard }) => {
      consoleGuard.allow(/Unrecognised OAuth callback error/);
      await open(`/oauth/callback?${new URLSearchParams({ error: "invalid_request", error_description: description }).toString()}`);
      await expect(page.getByRole("heading", { name: heading })).toBeVisible();
    });
  }
});

/** Moves the focus with Tab until it is on the target (a keyboard-only user's way there). */
async function tabTo(page: Page, target: Locator, most = 25): Promise<void> {
  for (let i = 0; i < most; i++) {
    if (await target.evaluate((node) => node === document.activeElement)) return;
    await page.keyboard.press("Tab");
  }
  await expect(target).toBeFocused();
}

const BACKGROUNDS = { light: "rgb(245, 241, 228)", dark: "rgb(49, 44, 35)" } as const;

for (const [locale, texts] of [
  [
    "es-MX",
    {
      email: "Correo electrónico",
      submit: "Enviarme un enlace de acceso",
      sent: "Revisa tu correo",
      signupTitle: "Crea tu cuenta",
      acceptTerms: "Aceptar los términos del servicio",
      signupSubmit: "Crear cuenta con correo",
      unusable: "Este enlace no se puede usar",
      newLink: "Solicitar un enlace nuevo",
      loginTitle: "Iniciar sesión",
      conflict: "Esta cuenta de Google ya está conectada",
      back: "Volver a iniciar sesión",
    },
  ],
  [
    "fr-CA",
    {
      email: "Adresse e-mail",
      submit: "M'envoyer un lien de connexion",
      sent: "Consultez vos e-mails",
      signupTitle: "Créez votre compte",
      acceptTerms: "Accepter les conditions d'utilisation",
      signupSubmit: "Créer un compte avec mon e-mail",
      unusable: "Ce lien ne peut pas être utilisé",
      newLink: "Demander un nouveau lien",
      loginTitle: "Se connecter",
      conflict: "Ce compte Google est déjà connecté",
      back: "Retour à la connexion",
    },
  ],
] as const) {
  for (const scheme of ["light", "dark"] as const) {
    test.describe(`the sign-in screens in ${locale}, ${scheme}, by keyboard`, () => {
      test.use({ locale, colorScheme: scheme });

      test("login, link sent and verify", async ({ page, open, identity }) => {
        await open("/login");
        await expect(page.getByRole("heading", { name: texts.loginTitle })).toBeVisible();
        await expect.poll(() => page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe(BACKGROUNDS[scheme]);
        await expect(page.getByRole("textbox", { name: texts.email })).toBeFocused();
        await expectAccessible(page, `login ${locale} ${scheme}`);
        await page.keyboard.type("lea@example.com");
        await page.keyboard.press("Enter");
        await expect(page.getByRole("heading", { name: texts.sent })).toBeVisible();
        await expectAccessible(page, `link sent ${locale} ${scheme}`);
        await open(verifyPath(identity));
        await expect(page.getByTestId("home")).toHaveText("signed in as lea@example.com");
      });

      test("sign-up with the terms box", async ({ page, open, identity }) => {
        await open("/signup");
        await expect(page.getByRole("heading", { name: texts.signupTitle })).toBeVisible();
        await expectAccessible(page, `sign-up ${locale} ${scheme}`);
        await tabTo(page, page.getByRole("textbox", { name: texts.email }));
        await page.keyboard.type("noe@example.com");
        await tabTo(page, page.getByRole("checkbox", { name: texts.acceptTerms }));
        await page.keyboard.press("Space");
        await tabTo(page, page.getByRole("button", { name: texts.signupSubmit }));
        await page.keyboard.press("Enter");
        await expect(page.getByRole("heading", { name: texts.sent })).toBeVisible();
        expect(identity.mailed.map((m) => m.email)).toEqual(["noe@example.com"]);
      });

      test("an unusable link, and the callback's rejection, lead back to sign-in", async ({ page, open, consoleGuard }) => {
        consoleGuard.allow(/Magic-link|magic-link|sign-in|NotAuthorized/i);
        await open(`/auth/verify?${new URLSearchParams({ token: "spent", email: "lea@example.com" }).toString()}`);
        await expect(page.getByRole("heading", { name: texts.unusable })).toBeVisible({ timeout: 15_000 });
        await expectAccessible(page, `verify ${locale} ${scheme}`);
        await tabTo(page, page.getByRole("button", { name: texts.newLink }).or(page.getByRole("link", { name: texts.newLink })));
        await page.keyboard.press("Enter");
        await expect(page.getByRole("heading", { name: texts.loginTitle })).toBeVisible();

        await open(`/oauth/callback?${new URLSearchParams({ error: "access_denied", error_description: "PreSignUp failed with error GOOGLE_LINK_CONFLICT: linked" }).toString()}`);
        await expect(page.getByRole("heading", { name: texts.conflict })).toBeVisible();
        await expectAccessible(page, `callback ${locale} ${scheme}`);
        await tabTo(page, page.getByRole("button", { name: texts.back }));
        await page.keyboard.press("Enter");
        await expect(page.getByRole("heading", { name: texts.loginTitle })).toBeVisible();
      });
    });
  }
}
