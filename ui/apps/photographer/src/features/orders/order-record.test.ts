import { ApiError, RESPONSE_CONTRACT_MISMATCH, createApiClient } from "@lumenfold/api-client";
import { afterEach, describe, expect, it, vi } from "vitest";

import { orderFixture } from "./order-fixture";
import { orderSchema } from "./order-record";
import { fetchMyOrders } from "./use-my-orders";

const removed = () => {
  const { parentEmail: _email, ...rest } = orderFixture();
  return { ...rest, tombstonedAt: "2026-06-01T00:00:00Z" };
};

const item = orderFixture().items[0]!;

describe("order record", () => {
  it("fills the version and accepts a removed order without personal data", () => {
    const { _v: _version, ...bare } = orderFixture();
    expect(orderSchema.parse(bare)._v).toBe(1);
    expect(orderSchema.safeParse(removed()).success).toBe(true);
  });

  it.each<[string, unknown, string]>([
    ["a live order without the parent's email", { ...orderFixture(), parentEmail: undefined }, "A live order needs the parent's email"],
    ["a removed order that kept the address", { ...removed(), recipientName: "Ana Ruiz" }, "A removed order carries no personal data"],
    [
      "a package line without its tier",
      orderFixture({ items: [{ ...item, packageLineId: crypto.randomUUID() }] }),
      "packageLineId and packageTier must be set together",
    ],
    [
      "an actor id that is an e-mail address",
      orderFixture({
        lastStatusChange: { at: "2026-05-01T10:00:00Z", toStatus: "confirmed", reasonCode: "stripe_payment_succeeded", actorType: "parent", actorId: "a@b.org" },
      }),
      "Must not contain an email address",
    ],
    ["no items", orderFixture({ items: [] }), ""],
    ["a negative total", orderFixture({ totalCents: -1 }), ""],
    ["a quantity over 100", orderFixture({ items: [{ ...item, quantity: 101 }] }), ""],
    ["an unknown terms version", orderFixture({ orderTermsVersion: "order-terms-2026" }), ""],
    [
      "a snapshot of version 3",
      { ...orderFixture(), revenueSplitSnapshot: { _v: 3, applicationFeeCents: 0, schoolDonationCents: 0, photographerShareCents: 0, donationPercentStandard: 0 } },
      "",
    ],
  ])("refuses %s", (_name, value, message) => {
    const result = orderSchema.safeParse(value);
    expect(result.success).toBe(false);
    if (message !== "") expect(result.error?.issues.map((issue) => issue.message)).toContain(message);
  });
});

describe("the order list read", () => {
  const client = createApiClient({ baseUrl: "http://127.0.0.1:9", getToken: async () => "token" });
  const answering = (body: unknown) =>
    vi.spyOn(globalThis, "fetch").mockResolvedValue(
      new Response(JSON.stringify(body), { status: 200, headers: { "content-type": "application/json" } }),
    );
  afterEach(() => vi.restoreAllMocks());

  it("asks for the photographer's own orders and reads them", async () => {
    const fetch = answering({ data: [orderFixture(), removed()] });
    const orders = await fetchMyOrders(client);
    expect(String(fetch.mock.calls[0]?.[0])).toBe("http://127.0.0.1:9/api/orders/mine");
    expect(orders.map((order) => order.tombstonedAt)).toEqual([undefined, "2026-06-01T00:00:00Z"]);
  });

  it("fails the whole list on one bad order", async () => {
    answering({ data: [orderFixture(), { ...orderFixture(), status: "lost_in_post" }] });
    const failure = await fetchMyOrders(client).catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(ApiError);
    expect((failure as ApiError).code).toBe(RESPONSE_CONTRACT_MISMATCH);
    expect((failure as ApiError).message).toContain("$.data.1.status");
  });
});
