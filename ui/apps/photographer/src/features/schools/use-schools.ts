// The school and agreement reads and writes the screens use, with their
// cache updates and analytics events.
import { useApiClient } from "@lumenfold/api-client";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";

import { useAnalytics } from "../analytics/analytics";
import {
  createSchool,
  getAgreement,
  getSchool,
  invalidateAgreement,
  listAgreements,
  listSchools,
  removeAgreement,
  removeSchool,
  resendAgreementLink,
  restoreSchool,
  startAgreement,
  updateSchool,
  type SchoolCreateBody,
  type SchoolUpdateBody,
} from "./school-api";
import { dpaKeys, schoolKeys } from "./school-keys";
import type { School } from "./school-record";
import { startAgreementBody } from "./school-rules";

const AGREEMENT_DETAIL_FRESH_MS = 450_000;

export interface SchoolListOptions {
  archived?: boolean;
  staleTime?: number;
  refetchOnMount?: boolean | "always";
  refetchOnWindowFocus?: boolean | "always";
}

export function useSchools({ archived = false, ...freshness }: SchoolListOptions = {}) {
  const client = useApiClient();
  return useQuery({
    queryKey: schoolKeys.list(archived),
    queryFn: ({ signal }) => listSchools(client, archived, signal),
    ...freshness,
  });
}

export function useSchool(id: string) {
  const client = useApiClient();
  return useQuery({
    queryKey: schoolKeys.detail(id),
    queryFn: ({ signal }) => getSchool(client, id, signal),
    enabled: id !== "",
  });
}

export function useCreateSchool() {
  const client = useApiClient();
  const queryClient = useQueryClient();
  const { capture } = useAnalytics();
  return useMutation({
    mutationFn: (body: SchoolCreateBody) => createSchool(client, body),
    onSuccess: (school) => {
      capture("school_created", { schoolId: school.id, photographerId: school.photographerId });
      void queryClient.invalidateQueries({ queryKey: schoolKeys.lists });
    },
  });
}

/** Writes the fields into the cached school at once and puts the old one back if the service refuses. */
export function useUpdateSchool(id: string) {
  const client = useApiClient();
  const queryClient = useQueryClient();
  const { capture } = useAnalytics();
  return useMutation({
    mutationFn: (body: SchoolUpdateBody) => updateSchool(client, id, body),
    onMutate: async (body) => {
      const key = schoolKeys.detail(id);
      await queryClient.cancelQueries({ queryKey: key });
      const previous = queryClient.getQueryData<School>(key);
      if (previous !== undefined) {
        queryClient.setQueryData<School>(key, { ...previous, ...body, updatedAt: new Date().toISOString() });
      }
      return { previous };
    },
    onError: (_error, _body, context) => {
      if (context?.previous !== undefined) queryClient.setQueryData(schoolKeys.detail(id), context.previous);
    },
    onSuccess: (school) => {
      queryClient.setQueryData(schoolKeys.detail(id), school);
      capture("school_updated", { schoolId: school.id, photographerId: school.photographerId });
      void queryClient.invalidateQueries({ queryKey: schoolKeys.lists });
    },
  });
}

export function useRemoveSchool() {
  const client = useApiClient();
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (id: string) => removeSchool(client, id),
    onSuccess: (_result, id) => {
      queryClient.removeQueries({ queryKey: schoolKeys.detail(id) });
      void queryClient.invalidateQueries({ queryKey: schoolKeys.lists });
    },
  });
}

export function useRestoreSchool() {
  const client = useApiClient();
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (id: string) => restoreSchool(client, id),
    onSuccess: (school) => {
      queryClient.setQueryData(schoolKeys.detail(school.id), school);
      void queryClient.invalidateQueries({ queryKey: schoolKeys.lists });
    },
  });
}

export interface AgreementListOptions {
  enabled?: boolean;
  refetchOnMount?: boolean | "always";
  refetchOnWindowFocus?: boolean | "always";
  refetchInterval?: number | false | ((query: { state: { data: unknown } }) => number | false);
}

/** The agreements of one school, or of every school without an id. */
export function useAgreements(schoolId?: string, options: AgreementListOptions = {}) {
  const client = useApiClient();
  return useQuery({
    queryKey: dpaKeys.list(schoolId),
    queryFn: ({ signal }) => listAgreements(client, schoolId, signal),
    enabled: options.enabled,
    refetchOnMount: options.refetchOnMount,
    refetchOnWindowFocus: options.refetchOnWindowFocus,
    refetchInterval: options.refetchInterval as never,
  });
}

export function useAgreement(id: string) {
  const client = useApiClient();
  return useQuery({
    queryKey: dpaKeys.detail(id),
    queryFn: ({ signal }) => getAgreement(client, id, signal),
    enabled: id !== "",
    staleTime: AGREEMENT_DETAIL_FRESH_MS,
    refetchInterval: AGREEMENT_DETAIL_FRESH_MS,
    refetchOnWindowFocus: true,
  });
}

function useAgreementListsRefresh(schoolId: string) {
  const queryClient = useQueryClient();
  return () => {
    void queryClient.invalidateQueries({ queryKey: dpaKeys.list(schoolId) });
    void queryClient.invalidateQueries({ queryKey: dpaKeys.list() });
  };
}

export function useStartAgreement(school: Pick<School, "id" | "state">) {
  const client = useApiClient();
  const refresh = useAgreementListsRefresh(school.id);
  return useMutation({
    mutationFn: () => startAgreement(client, startAgreementBody(school)),
    onSuccess: refresh,
  });
}

export function useResendAgreementLink() {
  const client = useApiClient();
  return useMutation({ mutationFn: (dpaId: string) => resendAgreementLink(client, dpaId) });
}

export function useRemoveAgreement(schoolId: string) {
  const client = useApiClient();
  const refresh = useAgreementListsRefresh(schoolId);
  return useMutation({ mutationFn: (dpaId: string) => removeAgreement(client, dpaId), onSuccess: refresh });
}

export function useInvalidateAgreement(schoolId: string) {
  const client = useApiClient();
  const queryClient = useQueryClient();
  const refresh = useAgreementListsRefresh(schoolId);
  return useMutation({
    mutationFn: (dpaId: string) => invalidateAgreement(client, dpaId),
    onSuccess: (_result, dpaId) => {
      refresh();
      void queryClient.invalidateQueries({ queryKey: dpaKeys.detail(dpaId) });
    },
  });
}
