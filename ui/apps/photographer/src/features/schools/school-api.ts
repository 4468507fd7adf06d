// The service calls on schools and their agreements.
import { apiPath, dataEnvelope, ignoredBody, type ApiClient } from "@lumenfold/api-client";
import { z } from "zod";

import {
  dpaDetailSchema,
  dpaSchema,
  invalidateResultSchema,
  removalResultSchema,
  resendResultSchema,
  schoolSchema,
  type Contact,
  type Dpa,
  type DpaDetail,
  type RemovalResult,
  type School,
} from "./school-record";
import type { StartAgreementBody } from "./school-rules";

const schoolListResponse = dataEnvelope(z.array(schoolSchema));
const schoolResponse = dataEnvelope(schoolSchema);
const dpaListResponse = dataEnvelope(z.array(dpaSchema));
const dpaResponse = dataEnvelope(dpaSchema);
const dpaDetailResponse = dataEnvelope(dpaDetailSchema);

export interface SchoolCreateBody {
  /** Made once per form, so a retry of the same form is recognised by the service. */
  clientRequestId: string;
  name: string;
  address: string;
  city: string;
  state: string;
  zipCode: string;
  latitude?: number;
  longitude?: number;
  countryCode?: string;
  contacts: Contact[];
}

export type SchoolUpdateBody = Partial<
  Pick<School, "name" | "address" | "city" | "state" | "zipCode" | "latitude" | "longitude" | "countryCode" | "contacts">
>;

export async function listSchools(client: ApiClient, archived: boolean, signal?: AbortSignal): Promise<School[]> {
  const params = archived ? { archived: "true" } : {};
  return (await client.get("/api/photographer/schools", schoolListResponse, { params, signal })).data.data;
}

export async function getSchool(client: ApiClient, id: string, signal?: AbortSignal): Promise<School> {
  return (await client.get(apiPath`/api/photographer/schools/${id}`, schoolResponse, { signal })).data.data;
}

export async function createSchool(client: ApiClient, body: SchoolCreateBody): Promise<School> {
  return (await client.post("/api/photographer/schools", schoolResponse, body)).data.data;
}

export async function updateSchool(client: ApiClient, id: string, body: SchoolUpdateBody): Promise<School> {
  return (await client.put(apiPath`/api/photographer/schools/${id}`, schoolResponse, body)).data.data;
}

export async function removeSchool(client: ApiClient, id: string): Promise<RemovalResult> {
  return (await client.delete(apiPath`/api/photographer/schools/${id}`, dataEnvelope(removalResultSchema))).data.data;
}

export async function restoreSchool(client: ApiClient, id: string): Promise<School> {
  return (await client.post(apiPath`/api/photographer/schools/${id}/unarchive`, schoolResponse, {})).data.data;
}

export async function listAgreements(client: ApiClient, schoolId: string | undefined, signal?: AbortSignal): Promise<Dpa[]> {
  const params = schoolId === undefined ? {} : { schoolId };
  return (await client.get("/api/dpas", dpaListResponse, { params, signal })).data.data;
}

export async function getAgreement(client: ApiClient, id: string, signal?: AbortSignal): Promise<DpaDetail> {
  return (await client.get(apiPath`/api/dpas/${id}`, dpaDetailResponse, { signal })).data.data;
}

export async function startAgreement(client: ApiClient, body: StartAgreementBody): Promise<Dpa> {
  return (await client.post("/api/dpas", dpaResponse, body)).data.data;
}

export async function resendAgreementLink(client: ApiClient, id: string) {
  return (await client.post(apiPath`/api/dpas/${id}/resend-link`, dataEnvelope(resendResultSchema), {})).data.data;
}

export async function removeAgreement(client: ApiClient, id: string): Promise<void> {
  await client.delete(apiPath`/api/dpas/${id}`, ignoredBody);
}

export async function invalidateAgreement(client: ApiClient, id: string) {
  return (await client.post(apiPath`/api/dpas/${id}/invalidate`, dataEnvelope(invalidateResultSchema), {})).data.data;
}
