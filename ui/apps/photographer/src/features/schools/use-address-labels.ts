import type { AddressFieldsLabels } from "@lumenfold/workspace-ui";
import { useMemo } from "react";
import { useTranslation } from "react-i18next";

/** The address block's labels in the page's language. */
export function useAddressLabels(): AddressFieldsLabels {
  const { t } = useTranslation("common");
  return useMemo(
    () => ({
      street1: t("addressFields.street1"),
      street2: t("addressFields.street2"),
      city: t("addressFields.city"),
      state: t("addressFields.state"),
      postalCode: t("addressFields.postalCode"),
      searchPlaceholder: t("common.address.searchPlaceholder"),
      searchHint: t("addressFields.searchHint"),
      noMatches: t("addressFields.noMatches"),
      suggestionsUnavailable: t("addressFields.suggestionsUnavailable"),
      statePlaceholder: t("addressFields.statePlaceholder"),
      requiredError: t("addressFields.requiredError"),
      stateError: t("addressFields.stateError"),
      postalCodeError: t("addressFields.postalCodeError"),
    }),
    [t],
  );
}
