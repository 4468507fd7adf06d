import { ApiError } from "@lumenfold/api-client";
import { createPhotographerI18n } from "@lumenfold/i18n";
import { renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { I18nextProvider } from "react-i18next";
import { expect, it } from "vitest";

import { useErrorReference } from "./use-error-reference";

it.each<[string, unknown, string | undefined]>([
  ["a service error with a request id", new ApiError("x", 500, { requestId: "req-42" }), "Identifiant de référence : req-42"],
  ["a service error without one", new ApiError("x", 502), undefined],
  ["another error", Object.assign(new Error("x"), { requestId: "req-1" }), undefined],
])("gives the reference of %s", async (_name, error, expected) => {
  const missing: string[] = [];
  const { instance, ready } = createPhotographerI18n({
    storage: { getItem: () => "fr", setItem: () => {} },
    onMissingKey: (ns, key) => missing.push(`${ns}:${key}`),
  });
  await ready;
  const wrapper = ({ children }: { children: ReactNode }) => <I18nextProvider i18n={instance}>{children}</I18nextProvider>;
  const { result } = renderHook(() => useErrorReference(error), { wrapper });
  expect(result.current).toBe(expected);
  expect(missing).toEqual([]);
});
