import { resetLogBusForTests, subscribeLogRecords, type LogRecord } from "@lumenfold/workspace-core";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { ORDER_IDS, orderFixtures } from "../../../../../tests/standins/order-fixtures";
import { ordersStateOf } from "../../../../../tests/standins/orders-routes";
import { createServiceStandin } from "../../../../../tests/standins/service";
import { orderSchema } from "./order-record";
import { RefundOrderDialog } from "./refund-order-dialog";
import { renderWithOrderProviders } from "./orders-test-support";

vi.setConfig({ testTimeout: 20_000 });

const standin = createServiceStandin();
const REFUNDS_PATH = `/api/orders/${ORDER_IDS.shipped}/refunds`;
let records: LogRecord[];

const shippedOrder = () => orderSchema.parse(orderFixtures().find((order) => order.id === ORDER_IDS.shipped));
const posts = () => standin.requests.filter((r) => r.method === "POST" && r.path === REFUNDS_PATH);

beforeEach(() => {
  standin.reset();
  vi.stubGlobal("fetch", standin.fetch);
  resetLogBusForTests();
  records = [];
  subscribeLogRecords((record) => records.push(record));
  for (const level of ["debug", "info", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function openDialog() {
  const onClose = vi.fn();
  const rendered = await renderWithOrderProviders(<RefundOrderDialog order={shippedOrder()} open onClose={onClose} />);
  await screen.findByRole("dialog", { name: "Refund order" });
  // Analytics starts on its own time; the events after the opening need it running.
  await waitFor(() => expect(rendered.analytics.capture).toHaveBeenCalledWith("order_refund_dialog_opened", { orderId: ORDER_IDS.shipped }));
  return { ...rendered, onClose };
}

describe("refund dialog", () => {
  it("shows the worked example and reports a started refund", async () => {
    const { analytics, onClose } = await openDialog();
    // Shipped, the lab keeps its 400: the fee gives back 600 of the 1,000, the balance the other 4,400.
    expect(screen.getByText("This order has already shipped. The $4.00 for printing and shipping can't be recovered, and the parent may keep the prints.")).toBeTruthy();
    expect(screen.getByTestId("refund-net-cost").textContent).toBe("Taken from your Stripe balance: $44.00");

    fireEvent.click(screen.getByRole("button", { name: "Refund $50.00" }));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(await screen.findByText("Refund started. The parent will get an email once it is complete.")).toBeTruthy();
    expect(analytics.capture.mock.calls.map(([event, properties]) => [event, properties])).toEqual([
      ["order_refund_dialog_opened", { orderId: ORDER_IDS.shipped }],
      ["order_refund_submitted", { orderId: ORDER_IDS.shipped, refundType: "full", amountCents: 5000, reason: "requested_by_customer", labSubmitted: true }],
    ]);
    expect(records.filter((record) => record.tag === "orders/refund")).toEqual([]);
  });

  it.each<[string, { status: number; code: string }, string, string, string]>([
    ["a refusal", { status: 402, code: "REFUND_INSUFFICIENT_BALANCE" }, "warn", "Order refund request rejected", "Your Stripe balance is too low to return your share for this refund. Add funds in Stripe or try again after your next sale."],
    ["a refusal of its own kind", { status: 409, code: "SOMETHING_NEW" }, "warn", "Order refund request rejected", "Something went wrong and the refund was not started. Try again."],
    ["a failure of the service", { status: 503, code: "INTERNAL_ERROR" }, "error", "Order refund request failed", "Something went wrong and the refund was not started. Try again."],
  ])("logs and reports %s, and keeps the dialog open", async (_name, answer, level, message, shown) => {
    ordersStateOf(standin.state).refundScript.push(answer);
    const { analytics, onClose } = await openDialog();
    fireEvent.click(screen.getByRole("button", { name: "Refund $50.00" }));
    expect(await screen.findByText(shown)).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
    expect(analytics.capture).toHaveBeenLastCalledWith("order_refund_failed", { orderId: ORDER_IDS.shipped, errorCode: answer.code });
    expect(records.filter((record) => record.tag === "orders/refund").map(({ level, message, context }) => ({ level, message, context }))).toEqual([
      { level, message, context: { orderId: ORDER_IDS.shipped, errorCode: answer.code } },
    ]);
    expect(screen.getByText(/^Reference ID: standin-req-/)).toBeTruthy();
  });

  it("is locked while the request runs and sends one request for a double submit", async () => {
    standin.fault("POST", REFUNDS_PATH, { delayMs: 400, times: 1 });
    ordersStateOf(standin.state).refundScript.push({ status: 409, code: "REFUND_IN_PROGRESS" });
    const { onClose } = await openDialog();
    const confirm = screen.getByRole("button", { name: "Refund $50.00" });
    fireEvent.click(confirm);
    fireEvent.click(confirm);
    await waitFor(() => expect(screen.getByRole("button", { name: "Cancel" })).toHaveProperty("disabled", true));
    for (const name of ["Full refund ($50.00)", "Partial refund"]) expect(screen.getByRole("radio", { name })).toHaveProperty("disabled", true);
    expect(screen.getByRole("textbox", { name: "Private note (optional)" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("combobox", { name: /Reason/ }).getAttribute("aria-disabled")).toBe("true");
    act(() => {
      fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    });
    expect(onClose).not.toHaveBeenCalled();

    expect(await screen.findByText("Another refund for this order is still being processed. Wait a moment and try again.")).toBeTruthy();
    expect(posts()).toHaveLength(1);
    expect(screen.getByRole("button", { name: "Cancel" })).toHaveProperty("disabled", false);
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("cuts the note at 500 characters and sends none of only blanks", async () => {
    await openDialog();
    const note = screen.getByRole("textbox", { name: "Private note (optional)" }) as HTMLTextAreaElement;
    fireEvent.change(note, { target: { value: "x".repeat(520) } });
    expect(note.value).toHaveLength(500);
    expect(screen.getByText(/500 of 500 characters used\.$/)).toBeTruthy();
    fireEvent.change(note, { target: { value: "  \n " } });
    fireEvent.click(screen.getByRole("button", { name: "Refund $50.00" }));
    await waitFor(() => expect(posts()).toHaveLength(1));
    expect(posts()[0]!.body).not.toHaveProperty("note");
  });
});
