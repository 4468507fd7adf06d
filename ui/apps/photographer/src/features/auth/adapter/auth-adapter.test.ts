import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { AuthAdapterError } from "../auth-errors";
import { createAuthAdapter, expectStep, userFromClaims } from "./auth-adapter";
import type { SignInStep } from "./identity-client";

const step = (value: unknown, isSignedIn = false): SignInStep => ({ isSignedIn, challengeParameters: { step: value } });
const named = (name: string, message = name) => Object.assign(new Error(message), { name });

/** A client whose answers to the final (token) answer are scripted per attempt. */
function scriptedClient(finalAnswers: (() => SignInStep)[]) {
  let attempt = -1;
  const client = {
    starts: 0,
    startCustomSignIn: vi.fn(async () => {
      client.starts += 1;
      attempt += 1;
      return step("intent");
    }),
    answerChallenge: vi.fn(async (response: string) => {
      if (response.startsWith("photographer-")) return step("token");
      const answer = finalAnswers[Math.min(attempt, finalAnswers.length - 1)]!;
      return answer();
    }),
    currentUser: vi.fn(async () => ({ username: "u" })),
    idTokenClaims: vi.fn(async () => ({ sub: "user-1", email: "a@example.com", "cognito:groups": ["photographer", 7] })),
    idToken: vi.fn(async () => "id-token"),
    signOut: vi.fn(async () => {}),
    redirectSignIn: vi.fn(async () => {}),
    storeSession: vi.fn(),
    removeSession: vi.fn(),
    listen: vi.fn(() => () => {}),
  };
  return client;
}

describe("step checks", () => {
  it.each<[unknown, "intent" | "token", string | null]>([
    ["intent", "intent", null],
    ["token", "token", null],
    ["rejected", "intent", "MagicLinkRejected"],
    ["rejected", "token", "MagicLinkRejected"],
    ["token", "intent", "MagicLinkProtocolError"],
    [undefined, "token", "MagicLinkProtocolError"],
    ["TOKEN", "token", "MagicLinkProtocolError"],
    [1, "intent", "MagicLinkProtocolError"],
  ])("step %j where %s is expected", (actual, expected, code) => {
    const run = () => expectStep(step(actual), expected);
    if (code === null) expect(run).not.toThrow();
    else expect(run).toThrow(expect.objectContaining({ name: "AuthAdapterError", code }));
  });
});

describe("userFromClaims", () => {
  it("keeps text groups and text custom claims only", () => {
    expect(userFromClaims({ sub: "s", email: "e@x.io", "cognito:groups": ["a", 1, "b"], "custom:tier": "gold", "custom:n": 3 })).toEqual({
      userId: "s",
      email: "e@x.io",
      groups: ["a", "b"],
      attributes: { "custom:tier": "gold" },
    });
    expect(userFromClaims({ sub: "s", email: "e@x.io" })).toEqual({ userId: "s", email: "e@x.io", groups: [] });
  });

  it.each([
    [{ email: "e@x.io" }, "ID token missing sub claim"],
    [{ sub: "", email: "e@x.io" }, "ID token missing sub claim"],
    [{ sub: "s", email: "  " }, "ID token missing email claim"],
  ])("refuses %j", (claims, message) => {
    expect(() => userFromClaims(claims)).toThrow(new AuthAdapterError(message, "NotAuthorizedException"));
  });
});

describe("getCurrentUser", () => {
  it.each(["UserUnAuthenticatedException", "NotAuthorizedException", "AuthUserPoolException", "UserNotFoundException"])(
    "answers none for %s",
    async (name) => {
      const client = scriptedClient([() => step(undefined, true)]);
      client.currentUser.mockRejectedValueOnce(named(name));
      expect(await createAuthAdapter(client).getCurrentUser()).toBeNull();
    },
  );

  it("lets other failures through", async () => {
    const client = scriptedClient([() => step(undefined, true)]);
    client.currentUser.mockRejectedValueOnce(named("NetworkError"));
    await expect(createAuthAdapter(client).getCurrentUser()).rejects.toThrow("NetworkError");
  });
});

describe("magic-link completion retries", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const provisioning = () => {
    throw named("UserLambdaValidationException", "failed with error PHOTOGRAPHER_SIGNUP_PROVISIONED_RETRY.");
  };
  const refused = () => {
    throw named("NotAuthorizedException", "Incorrect username or password.");
  };
  const signedIn = () => step(undefined, true);

  it("signs in after three provisioning retries, about 5 s later", async () => {
    const client = scriptedClient([provisioning, provisioning, provisioning, signedIn]);
    const done = vi.fn();
    void createAuthAdapter(client).signInWithMagicLink!("a@example.com", "tok", "photographer-login").then(done);
    await vi.advanceTimersByTimeAsync(4_999);
    expect(done).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toHaveBeenCalledWith(expect.objectContaining({ userId: "user-1", groups: ["photographer"] }));
    expect(client.starts).toBe(4);
  });

  it.each<[string, (() => SignInStep)[], number, string]>([
    ["a fourth provisioning failure", [provisioning], 4, "Invalid signing link"],
    ["a second refused token, at once", [refused], 2, "Invalid signing link"],
    ["an answer that does not sign in, without retry", [() => step(undefined, false)], 1, "Invalid signing link"],
  ])("fails on %s", async (_name, answers, attempts, message) => {
    const client = scriptedClient(answers);
    const result = createAuthAdapter(client).signInWithMagicLink!("a@example.com", "tok", "photographer-login");
    const settled = result.catch((error: unknown) => error);
    await vi.runAllTimersAsync();
    expect(await settled).toEqual(expect.objectContaining({ message }));
    expect(client.starts).toBe(attempts);
  });

  it("does not retry a refusal before the token step", async () => {
    const client = scriptedClient([signedIn]);
    client.startCustomSignIn.mockRejectedValueOnce(named("NotAuthorizedException"));
    await expect(createAuthAdapter(client).signInWithMagicLink!("a@example.com", "tok", "photographer-login")).rejects.toThrow(
      "NotAuthorizedException",
    );
    expect(client.startCustomSignIn).toHaveBeenCalledTimes(1);
  });

  it("passes the purpose and the completion mode as client metadata", async () => {
    const client = scriptedClient([signedIn]);
    await createAuthAdapter(client).signInWithMagicLink!("a@example.com", "tok", "photographer-signup");
    expect(client.answerChallenge.mock.calls).toEqual([
      ["photographer-signup", { purpose: "photographer-signup", email: "a@example.com", mode: "complete" }],
      ["tok"],
    ]);
  });
});
