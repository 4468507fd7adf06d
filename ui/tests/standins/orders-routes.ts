// The stand-in's orders and their refunds, kept per stand-in state so a
// reset starts them afresh. A refund request's body is checked against the
// interface's own request schema; a test scripts the service's refusals by
// queueing answers (`refundScript`, or the control path
// "/__control/orders/refund-script"), each answering one request that got
// past the body check. Without a scripted answer the refund is recorded
// pending on the order, and a request id seen before gets its first refund
// back.
import type { Context, Hono } from "hono";
import { z } from "zod";

import { refundRequestSchema } from "../../apps/photographer/src/features/orders/refund-request";
import { orderFixtures, type StandinOrder, type StandinRefund } from "./order-fixtures";

export interface ScriptedRefundAnswer {
  status: number;
  code: string;
}

export interface OrdersState {
  orders: StandinOrder[];
  /** Answers for the next refund requests, first in first out. */
  refundScript: ScriptedRefundAnswer[];
}

const states = new WeakMap<object, OrdersState>();

/** The orders part of a stand-in state, made (dated from now) on first use. */
export function ordersStateOf(owner: object): OrdersState {
  let found = states.get(owner);
  if (found === undefined) {
    found = { orders: orderFixtures(), refundScript: [] };
    states.set(owner, found);
  }
  return found;
}

/** Gives `owner` no orders, as a photographer who has just signed up has. */
export function startWithoutOrders(owner: object): void {
  states.set(owner, { orders: [], refundScript: [] });
}

const scriptBody = z.strictObject({
  answers: z.array(z.strictObject({ status: z.number().int().min(400).max(599), code: z.string().min(1) })),
});

type AnyContext = Context<{ Variables: { body: unknown } }>;

const fail = (c: AnyContext, status: number, code: string, message: string, extra: object = {}) =>
  c.json({ error: { code, message, ...extra } }, status as 400);

/** What is left to refund: the total less every refund that has not failed or been canceled. */
function refundableCents(order: StandinOrder): number {
  const taken = Object.values(order.refunds ?? {})
    .filter((refund) => refund.status !== "failed" && refund.status !== "canceled")
    .reduce((sum, refund) => sum + refund.amountCents, 0);
  return Math.max(0, order.totalCents - taken);
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
export function registerOrderRoutes(app: Hono<any>, owner: () => object): void {
  const state = () => ordersStateOf(owner());

  app.get("/api/orders/mine", (c) => c.json({ data: state().orders }));

  app.post("/api/orders/:id/refunds", (c) => {
    const order = state().orders.find((candidate) => candidate.id === c.req.param("id"));
    if (order === undefined) return fail(c, 404, "NOT_FOUND", "Order not found");
    const parsed = refundRequestSchema.safeParse(c.get("body"));
    if (!parsed.success) {
      const issues = parsed.error.issues.map((i) => ({ path: i.path.filter((p) => typeof p !== "symbol"), code: i.code, message: i.message }));
      return fail(c, 400, "VALIDATION_ERROR", "Request body is invalid", { issues });
    }
    const scripted = state().refundScript.shift();
    if (scripted !== undefined) return fail(c, scripted.status, scripted.code, `Scripted ${scripted.code}`);

    const body = parsed.data;
    const earlier = Object.values(order.refunds ?? {}).find((refund) => refund.refundRequestId === body.refundRequestId);
    if (earlier !== undefined) return c.json({ data: { refund: earlier } });
    const left = refundableCents(order);
    if (left === 0) return fail(c, 409, "REFUND_ALREADY_REFUNDED", "Nothing is left to refund");
    const amountCents = body.type === "full" ? left : body.amountCents;
    if (amountCents > left) return fail(c, 400, "REFUND_AMOUNT_EXCEEDS_REFUNDABLE", "The amount is more than is left to refund");

    const now = new Date().toISOString();
    const refund: StandinRefund = {
      _v: 1,
      refundId: `re_${crypto.randomUUID().replace(/-/g, "").slice(0, 14)}`,
      amountCents,
      status: "pending",
      reason: body.reason,
      ...(body.note === undefined ? {} : { note: body.note }),
      initiatedBy: "photographer",
      refundRequestId: body.refundRequestId,
      createdAt: now,
      updatedAt: now,
    };
    order.refunds = { ...order.refunds, [refund.refundId]: refund };
    order.updatedAt = now;
    return c.json({ data: { refund } }, 201);
  });

  app.post("/__control/orders/refund-script", (c) => {
    const parsed = scriptBody.safeParse(c.get("body"));
    if (!parsed.success) return fail(c, 400, "VALIDATION_ERROR", "Request body is invalid");
    state().refundScript.push(...parsed.data.answers);
    return c.json({ data: { queued: state().refundScript.length } });
  });
}
