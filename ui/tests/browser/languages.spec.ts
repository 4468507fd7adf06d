import { expect, expectAccessible, test } from "./harness";

const LABELS = {
  en: "LOCAL build — not production",
  es: "Versión LOCAL: no es producción",
  fr: "Version LOCAL — pas la production",
};

for (const [locale, language] of [
  ["en-US", "en"],
  ["es-MX", "es"],
  ["fr-CA", "fr"],
] as const) {
  test.describe(`system language ${locale}`, () => {
    test.use({ locale });

    test("starts in the system's language and labels the environment badge", async ({ page, appUrl }) => {
      await page.goto(appUrl);
      const badge = page.getByRole("status", { name: LABELS[language] });
      await expect(badge).toHaveText("LOCAL");
      await expect(page.locator("html")).toHaveAttribute("lang", language);
      expect(await page.evaluate(() => localStorage.getItem("lumenfold-photographer-lang"))).toBe(language);
      await expectAccessible(page, `start page ${language}`);
    });
  });
}

test.describe("a stored choice", () => {
  test.use({ locale: "fr-FR" });

  test("wins over the system's language after a reload", async ({ page, appUrl }) => {
    await page.goto(appUrl);
    await expect(page.locator("html")).toHaveAttribute("lang", "fr");
    await page.evaluate(() => localStorage.setItem("lumenfold-photographer-lang", "es"));
    await page.reload();
    await expect(page.getByRole("status", { name: LABELS.es })).toBeVisible();
    await expect(page.locator("html")).toHaveAttribute("lang", "es");
  });
});
