// The address fields' texts from the shared namespace.
import type { AddressFieldsLabels } from "@lumenfold/workspace-ui";
import type { TFunction } from "i18next";

export function addressLabels(t: TFunction, searchPlaceholder: string): AddressFieldsLabels {
  return {
    street1: t("shared:address.street1"),
    street2: t("shared:address.street2"),
    city: t("shared:address.city"),
    state: t("shared:address.state"),
    postalCode: t("shared:address.postalCode"),
    searchPlaceholder,
    searchHint: t("shared:address.searchHint"),
    noMatches: t("shared:address.noMatches"),
    suggestionsUnavailable: t("shared:address.unavailable"),
    statePlaceholder: t("shared:address.statePlaceholder"),
    requiredError: t("shared:address.required"),
    stateError: t("shared:address.stateInvalid"),
    postalCodeError: t("shared:address.postalCodeInvalid"),
  };
}
