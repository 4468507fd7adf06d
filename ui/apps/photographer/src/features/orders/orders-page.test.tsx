import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ORDER_IDS } from "../../../../../tests/standins/order-fixtures";
import { ordersStateOf } from "../../../../../tests/standins/orders-routes";
import { createServiceStandin } from "../../../../../tests/standins/service";
import type { Order } from "./order-record";
import { OrdersPage } from "./orders-page";
import { renderWithOrderProviders } from "./orders-test-support";
import { orderKeys } from "./use-my-orders";

// The whole screen with its texts: slow on a loaded machine.
vi.setConfig({ testTimeout: 20_000 });

const standin = createServiceStandin();

beforeEach(() => {
  standin.reset();
  vi.stubGlobal("fetch", standin.fetch);
  // The test document lays nothing out; the table's virtual window needs a height to show rows in.
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(800);
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("orders screen", () => {
  it("tells analytics once per visit that the screen was viewed", async () => {
    const { queryClient, analytics } = await renderWithOrderProviders(<OrdersPage />);
    await screen.findByRole("tab", { name: "Needs action (1)", selected: true });
    await act(() => queryClient.invalidateQueries({ queryKey: orderKeys.all }));
    fireEvent.click(screen.getByRole("tab", { name: /^All/ }));
    await waitFor(() => expect(analytics.capture).toHaveBeenCalled());
    expect(analytics.capture.mock.calls).toEqual([["orders_dashboard_viewed", undefined]]);
  });

  it("the drawer follows the refreshed order and closes when the order is gone", async () => {
    const { queryClient } = await renderWithOrderProviders(<OrdersPage />);
    await screen.findByRole("tab", { name: "Needs action (1)", selected: true });
    fireEvent.click(await screen.findByRole("button", { name: /^Open order #AE000001 / }));
    const drawer = await screen.findByRole("dialog", { name: "Order #AE000001" });
    expect(within(drawer).getByText("Rejected by lab")).toBeTruthy();

    const orders = queryClient.getQueryData<Order[]>(orderKeys.mine)!;
    const refreshed = orders.map((order) => (order.id === ORDER_IDS.refundOwed ? { ...order, status: "refunded" as const } : order));
    act(() => queryClient.setQueryData(orderKeys.mine, refreshed));
    expect(await within(drawer).findByText("Refunded")).toBeTruthy();

    act(() => queryClient.setQueryData(orderKeys.mine, refreshed.filter((order) => order.id !== ORDER_IDS.refundOwed)));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    // Back again, it stays closed: the open order went away, so it is no longer open.
    act(() => queryClient.setQueryData(orderKeys.mine, refreshed));
    await screen.findByRole("tab", { name: "Refunds & disputes (7)" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("shows the error when one order of the list breaks the order record", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const orders = ordersStateOf(standin.state).orders;
    // A live order always carries the parent's address.
    delete orders[1]!.parentEmail;
    await renderWithOrderProviders(<OrdersPage />);
    expect(await screen.findByText("We couldn't load your orders. Please try again.")).toBeTruthy();
    expect(screen.queryByTestId("order-row")).toBeNull();
    expect(screen.getByRole("tab", { name: "All (0)" })).toBeTruthy();
  });
});
