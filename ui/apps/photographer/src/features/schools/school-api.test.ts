import { createApiClient, isApiError } from "@lumenfold/api-client";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

import { SCHOOL_ID, STANDIN_TOKEN } from "../../../../../tests/standins/fixtures";
import { createServiceStandin } from "../../../../../tests/standins/service";
import {
  createSchool,
  getAgreement,
  invalidateAgreement,
  listAgreements,
  listSchools,
  removeAgreement,
  removeSchool,
  restoreSchool,
  startAgreement,
} from "./school-api";
import { startAgreementBody } from "./school-rules";

describe("school and agreement calls against the stand-in", () => {
  const standin = createServiceStandin();
  const client = createApiClient({ baseUrl: "http://127.0.0.1:9", getToken: async () => STANDIN_TOKEN });
  const original = globalThis.fetch;
  beforeAll(() => {
    globalThis.fetch = standin.fetch;
  });
  afterAll(() => {
    globalThis.fetch = original;
  });

  const newSchool = { name: "Oak Ridge", address: "9 Oak St", city: "Austin", state: "TX", zipCode: "73301", contacts: [] };

  it("creates one school for a form retried with its request id", async () => {
    const clientRequestId = crypto.randomUUID();
    const first = await createSchool(client, { clientRequestId, ...newSchool });
    const again = await createSchool(client, { clientRequestId, ...newSchool });
    expect(again.id).toBe(first.id);
    expect((await listSchools(client, false)).filter((s) => s.name === "Oak Ridge")).toHaveLength(1);
    // Nothing on file: removal deletes it for good.
    expect((await removeSchool(client, first.id)).mode).toBe("hard_delete");
  });

  it("takes an agreement from pending to signed, then archives and restores the school", async () => {
    const started = await startAgreement(client, startAgreementBody({ id: SCHOOL_ID, state: "IL" }));
    expect(started.status).toBe("pending_signature");
    expect((await getAgreement(client, started.id)).pdfSignedUrl).toBeUndefined();

    const signed = await standin.fetch(`http://127.0.0.1:9/__control/dpas/${started.id}/sign`, { method: "POST" });
    expect(signed.status, await signed.clone().text()).toBe(200);
    const [listed] = await listAgreements(client, SCHOOL_ID);
    expect(listed?.status).toBe("signed");
    expect((await getAgreement(client, started.id)).pdfSignedUrl).toMatch(/^http:/);

    const removal = await removeSchool(client, SCHOOL_ID);
    expect(removal).toMatchObject({ mode: "archive", reasons: expect.arrayContaining(["has_executed_dpas"]) });
    expect((await listSchools(client, true)).map((s) => s.id)).toEqual([SCHOOL_ID]);
    expect((await restoreSchool(client, SCHOOL_ID)).deletedAt).toBeUndefined();

    expect((await invalidateAgreement(client, started.id)).status).toBe("superseded");
  });

  it("reports an agreement still referenced by an engagement", async () => {
    const started = await startAgreement(client, startAgreementBody({ id: SCHOOL_ID, state: "IL" }));
    standin.state.engagements[0] = { ...standin.state.engagements[0]!, dpaIdAtCreation: started.id };
    const failure = await removeAgreement(client, started.id).catch((error: unknown) => error);
    expect(isApiError(failure) && failure.code).toBe("DPA_REFERENCED_BY_ENGAGEMENT");
  });
});
