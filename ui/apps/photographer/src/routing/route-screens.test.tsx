import { createPhotographerI18n } from "@lumenfold/i18n";
import { subscribeLogRecords, type LogRecord } from "@lumenfold/workspace-core";
import { createMemoryHistory, createRootRoute, createRoute, createRouter, Outlet, RouterProvider } from "@tanstack/react-router";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { I18nextProvider } from "react-i18next";
import { expect, it } from "vitest";

import { resetCrashReportsForTests } from "../features/logging/crash-reports";
import { RouteErrorScreen } from "./route-screens";

it("reports a route that failed once, reloads it on Try again, and goes home on request", async () => {
  resetCrashReportsForTests();
  const records: LogRecord[] = [];
  const unsubscribe = subscribeLogRecords((record) => records.push(record));
  const { instance, ready } = createPhotographerI18n({ storage: { getItem: () => "en", setItem: () => {} } });
  await ready;

  let attempts = 0;
  const root = createRootRoute({ component: Outlet });
  const broken = createRoute({
    getParentRoute: () => root,
    path: "broken",
    loader: () => {
      attempts += 1;
      if (attempts <= 2) throw new Error("chunk failed");
      return null;
    },
    component: () => <p>loaded at last</p>,
  });
  const home = createRoute({ getParentRoute: () => root, path: "dashboard/scheduling", component: () => <p>home</p> });
  const router = createRouter({
    routeTree: root.addChildren([broken, home]),
    history: createMemoryHistory({ initialEntries: ["/broken"] }),
    defaultErrorComponent: RouteErrorScreen,
  });
  render(
    <I18nextProvider i18n={instance}>
      <RouterProvider router={router} />
    </I18nextProvider>,
  );

  expect(await screen.findByText("This page couldn't load")).toBeTruthy();
  expect(records.filter((record) => record.message.startsWith("Crash captured"))).toEqual([
    expect.objectContaining({ context: expect.objectContaining({ component: "RouteErrorScreen" }) }),
  ]);

  fireEvent.click(screen.getByRole("button", { name: "Try again" }));
  await waitFor(() => expect(attempts).toBe(2));
  expect(await screen.findByText("This page couldn't load")).toBeTruthy();
  fireEvent.click(screen.getByRole("button", { name: "Try again" }));
  expect(await screen.findByText("loaded at last")).toBeTruthy();

  await router.navigate({ to: "/broken" as never });
  attempts = 0;
  await router.invalidate();
  fireEvent.click(await screen.findByRole("button", { name: "Go to home page" }));
  expect(await screen.findByText("home")).toBeTruthy();
  expect(router.state.location.pathname).toBe("/dashboard/scheduling");
  unsubscribe();
  // A whole router with its texts: slow on a loaded machine, not slow code.
}, 20_000);
