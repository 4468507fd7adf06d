// The stand-in's orders: its fixtures pass the interface's order schema, and
// the refund path refuses what the service would and answers scripted codes.
import { describe, expect, it } from "vitest";

import { orderListResponseSchema } from "../../apps/photographer/src/features/orders/order-record";
import { refundResponseSchema } from "../../apps/photographer/src/features/orders/refund-request";
import { STANDIN_TOKEN } from "./fixtures";
import { ORDER_IDS } from "./order-fixtures";
import { ordersStateOf } from "./orders-routes";
import { createServiceStandin } from "./service";

const auth = { Authorization: `Bearer ${STANDIN_TOKEN}`, "Content-Type": "application/json" };
const REQUEST_ID = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";

describe("orders stand-in", () => {
  it("serves orders the interface accepts, every case of the screen among them", async () => {
    const standin = createServiceStandin();
    const answer = await standin.fetch("http://127.0.0.1/api/orders/mine", { headers: auth });
    const parsed = orderListResponseSchema.safeParse(await answer.json());
    expect(parsed.error?.issues).toBeUndefined();
    expect(parsed.data?.data.map((order) => order.id).sort()).toEqual(Object.values(ORDER_IDS).sort());
  });

  it.each<[string, unknown]>([
    ["an unknown field", { type: "full", refundRequestId: REQUEST_ID, reason: "other", extra: 1 }],
    ["an amount on a full refund", { type: "full", refundRequestId: REQUEST_ID, reason: "other", amountCents: 100 }],
    ["a partial refund without an amount", { type: "partial", refundRequestId: REQUEST_ID, reason: "other" }],
    ["a fractional amount", { type: "partial", refundRequestId: REQUEST_ID, reason: "other", amountCents: 10.5 }],
    ["a blank note", { type: "full", refundRequestId: REQUEST_ID, reason: "other", note: "   " }],
    ["a reason outside the list", { type: "full", refundRequestId: REQUEST_ID, reason: "changed_mind" }],
    ["a request id that is not a UUID", { type: "full", refundRequestId: "r-1", reason: "other" }],
  ])("refuses a refund body with %s", async (_name, body) => {
    const standin = createServiceStandin();
    const answer = await standin.fetch(`http://127.0.0.1/api/orders/${ORDER_IDS.refundOwed}/refunds`, { method: "POST", headers: auth, body: JSON.stringify(body) });
    expect(answer.status).toBe(400);
    expect(((await answer.json()) as { error: { code: string } }).error.code).toBe("VALIDATION_ERROR");
  });

  it("answers scripted codes in turn, then records the refund once per request id", async () => {
    const standin = createServiceStandin();
    const path = `http://127.0.0.1/api/orders/${ORDER_IDS.refundOwed}/refunds`;
    const post = () => standin.fetch(path, { method: "POST", headers: auth, body: JSON.stringify({ type: "full", refundRequestId: REQUEST_ID, reason: "other" }) });
    const scripted = await standin.fetch("http://127.0.0.1/__control/orders/refund-script", {
      method: "POST",
      body: JSON.stringify({ answers: [{ status: 409, code: "REFUND_IN_PROGRESS" }, { status: 402, code: "REFUND_INSUFFICIENT_BALANCE" }] }),
    });
    expect(scripted.status).toBe(200);

    const codes = [];
    for (let i = 0; i < 2; i += 1) {
      const answer = await post();
      codes.push([answer.status, ((await answer.json()) as { error: { code: string } }).error.code]);
    }
    expect(codes).toEqual([[409, "REFUND_IN_PROGRESS"], [402, "REFUND_INSUFFICIENT_BALANCE"]]);

    const first = refundResponseSchema.parse(await (await post()).json()).data.refund;
    expect(first).toMatchObject({ amountCents: 4200, status: "pending", reason: "other", refundRequestId: REQUEST_ID });
    const again = refundResponseSchema.parse(await (await post()).json()).data.refund;
    expect(again.refundId).toBe(first.refundId);
    const order = ordersStateOf(standin.state).orders.find((o) => o.id === ORDER_IDS.refundOwed);
    expect(Object.keys(order?.refunds ?? {})).toEqual([first.refundId]);
  });
});
