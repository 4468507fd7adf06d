// Puts a signed-in photographer on the page before it starts, for the
// placeholder session source of `local` builds.
import type { Page } from "@playwright/test";

import { PHOTOGRAPHER_ID, STANDIN_TOKEN } from "../standins/fixtures";

export async function signIn(page: Page): Promise<void> {
  await page.addInitScript(
    ([userId, token]) => {
      (window as unknown as { __LF_STANDIN_SESSION__: unknown }).__LF_STANDIN_SESSION__ = {
        user: { userId, email: "ines@studio.example", groups: [] },
        token,
      };
    },
    [PHOTOGRAPHER_ID, STANDIN_TOKEN] as const,
  );
}
