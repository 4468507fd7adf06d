// @vitest-environment jsdom
import { describe, expect, it } from "vitest";

import { createAmplifyIdentityClient } from "./amplify-identity-client";
import { createAuthAdapter } from "./auth-adapter";

describe("a build without a user pool", () => {
  it("has nobody signed in, rather than a failed restore", async () => {
    const client = createAmplifyIdentityClient();
    await expect(client.currentUser()).rejects.toMatchObject({ name: "AuthUserPoolException" });
    await expect(createAuthAdapter(client, { google: false }).getCurrentUser()).resolves.toBeNull();
  });
});
