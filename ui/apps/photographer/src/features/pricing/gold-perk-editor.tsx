// The Gold perk: the percent off other items for families who buy a Gold
// package, with a warning where print floors cut the discount short.
import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";
import { PercentField, useToast, type PhotographerProfile } from "@lumenfold/workspace-ui";
import { useTranslation } from "react-i18next";

import { readGoldPerk } from "./editor-rules";
import { sizeText } from "./package-contents";
import { pricingLog } from "./pricing-log";
import type { LabCatalogRow } from "./pricing-record";
import { goldPerkClampedSizes } from "./pricing-views";
import { FieldError, noticeColor, SavingSpinner } from "./section-notices";
import { useCommitEditor } from "./use-commit-editor";
import { useUpdatePricingProfile } from "./use-pricing";

export function GoldPerkEditor({ profile, rows }: { profile: PhotographerProfile; rows: readonly LabCatalogRow[] }) {
  const { t, i18n } = useTranslation("common");
  const { showToast } = useToast();
  const { save } = useUpdatePricingProfile();

  const editor = useCommitEditor<string, number>({
    stored: profile.goldPerkPercent,
    draftOf: String,
    read: (text) => {
      const read = readGoldPerk(text);
      return read.ok ? read : { ok: false, error: t("pricing.goldPerk.invalid") };
    },
    same: (a, b) => a === b,
    check: () => null,
    save: async (goldPerkPercent) => {
      await save({ goldPerkPercent });
      showToast(t("pricing.goldPerk.saved"), "success");
    },
    keptFailure: (error) => {
      pricingLog.error("Failed to update the Gold perk", { error });
      showToast(t("pricing.toast.error"), "error");
      return null;
    },
  });

  const typed = readGoldPerk(editor.draft);
  const percent = typed.ok ? typed.value : profile.goldPerkPercent;
  const clamped = percent === 0 ? [] : goldPerkClampedSizes(rows, percent);
  const sizes = new Intl.ListFormat(i18n.language, { style: "short", type: "conjunction" }).format(clamped.map(sizeText));

  return (
    <Box sx={{ maxWidth: 420, mt: 3 }}>
      <Box sx={{ display: "flex", alignItems: "flex-end", gap: 1 }}>
        <Box sx={{ width: 160 }} onKeyDown={editor.onKeyDown}>
          <PercentField
            fullWidth
            label={t("pricing.goldPerk.label")}
            value={editor.draft}
            error={editor.error !== null}
            onChange={editor.change}
            onBlur={editor.onBlur}
          />
        </Box>
        {editor.saving && (
          <Box sx={{ pb: 1.25 }}>
            <SavingSpinner />
          </Box>
        )}
      </Box>
      <Typography variant="caption" color="text.secondary" component="p" sx={{ mt: 0.5 }}>
        {t("pricing.goldPerk.helper")}
      </Typography>
      <FieldError text={editor.error} />
      {clamped.length > 0 && (
        <Typography role="status" variant="caption" component="p" sx={{ mt: 0.5, color: noticeColor(true) }}>
          {t("pricing.goldPerk.clampWarning", { percent, sizes })}
        </Typography>
      )}
    </Box>
  );
}
