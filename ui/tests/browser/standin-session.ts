// Puts a signed-in photographer on the page before it starts: the identity
// client's stored session of the stand-in pool, as a sign-in leaves it.
import type { Page } from "@playwright/test";

import { PHOTOGRAPHER_ID, STANDIN_ACCESS_TOKEN, STANDIN_CLIENT_ID, STANDIN_TOKEN } from "../standins/fixtures";

export async function signIn(page: Page): Promise<void> {
  await page.addInitScript(
    ([clientId, username, idToken, accessToken]) => {
      const prefix = `CognitoIdentityServiceProvider.${clientId}`;
      localStorage.setItem(`${prefix}.LastAuthUser`, username);
      localStorage.setItem(`${prefix}.${username}.idToken`, idToken);
      localStorage.setItem(`${prefix}.${username}.accessToken`, accessToken);
      localStorage.setItem(`${prefix}.${username}.refreshToken`, "standin-refresh-token");
      localStorage.setItem(`${prefix}.${username}.clockDrift`, "0");
    },
    [STANDIN_CLIENT_ID, PHOTOGRAPHER_ID, STANDIN_TOKEN, STANDIN_ACCESS_TOKEN] as const,
  );
}
