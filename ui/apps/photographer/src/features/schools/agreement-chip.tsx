// The list's reminder chip about a school's best agreement.
import Chip from "@mui/material/Chip";
import { formatShortDate } from "@lumenfold/workspace-ui";
import { useTranslation } from "react-i18next";

import type { AgreementChip } from "./school-rules";

const TEXT_KEY = {
  noSignedDpa: "dpa.chip.noSignedDpa",
  awaiting: "dpa.chip.awaitingSignature",
  expired: "dpa.chip.expired",
  expiresSoon: "dpa.chip.expiresOn",
} as const;

export function AgreementChipView({ chip }: { chip: AgreementChip | undefined }) {
  const { t, i18n } = useTranslation("schools");
  if (chip === undefined) return null;
  const date = chip.variant === "expiresSoon" ? formatShortDate(chip.expiresAt, i18n.language) : "";
  return (
    <Chip
      size="small"
      color={chip.tone}
      variant="outlined"
      data-testid="school-card-dpa-indicator"
      data-variant={chip.variant}
      label={t(TEXT_KEY[chip.variant], { date })}
    />
  );
}
