import { expect, expectAccessible, test } from "./harness";
import { signIn } from "./standin-session";

test.describe("schools", () => {
  test.beforeEach(async ({ page, standin: _fresh }) => signIn(page));

  test("the list filters by contact and shows the agreement chip", async ({ page, appUrl }) => {
    await page.goto(new URL("/dashboard/schools", appUrl).toString());
    const rows = page.getByTestId("school-row");
    await expect(rows).toHaveCount(1);
    await expect(rows.first()).toContainText("Maple Grove Elementary");
    await expect(page.getByTestId("school-card-dpa-indicator")).toHaveAttribute("data-variant", "noSignedDpa");
    await expectAccessible(page, "schools list");
    await page.getByRole("searchbox", { name: "Search by name, city, or contact" }).fill("nobody@");
    await expect(page.getByText("No schools match your search.")).toBeVisible();
  });

  test("adding a school sends one request for a double submit and reuses its id after a failure", async ({ page, appUrl, standin, consoleGuard }) => {
    consoleGuard.allow(/status of 500|API mutation failed/);
    await page.goto(new URL("/dashboard/schools", appUrl).toString());
    await page.getByRole("button", { name: "Add School" }).first().click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel(/School Name/).fill("Oak Ridge Academy");
    await dialog.locator("#school-form-address-street1").fill("9 Oak St");
    await dialog.getByLabel(/City/).fill("Austin");
    await dialog.getByLabel(/ZIP code/).fill("73301");
    await dialog.getByRole("combobox", { name: /State/ }).click();
    await page.getByRole("option", { name: /^TX|Texas/ }).click();

    standin.fault("POST", "/api/photographer/schools", { status: 500, times: 1 });
    await dialog.getByRole("button", { name: "Add School" }).click();
    await expect(dialog.getByText("We couldn't create the school. Please try again.")).toBeVisible();

    standin.fault("POST", "/api/photographer/schools", { delayMs: 400, times: 1 });
    const submit = dialog.getByRole("button", { name: "Add School" });
    await submit.dblclick();
    await expect(page).toHaveURL(/\/dashboard\/schools\/[0-9a-f-]{36}$/);

    const posts = standin.requests.filter((r) => r.method === "POST" && r.path === "/api/photographer/schools");
    expect(posts).toHaveLength(2);
    const ids = posts.map((r) => (r.body as { clientRequestId: string }).clientRequestId);
    expect(ids[1]).toBe(ids[0]);
  });
});
