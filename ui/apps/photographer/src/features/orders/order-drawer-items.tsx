// The drawer's items: single items and package groups with the students'
// short names from the engagement's roster, then the discounts.
import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";
import { useEngagementRoster } from "@lumenfold/api-client";
import { useMemo } from "react";
import { useTranslation } from "react-i18next";

import { deductionText, moneyText } from "./money-text";
import { itemAmountCents, orderDiscounts, orderItemGroups, studentShortName } from "./order-detail";
import { DrawerSection } from "./order-drawer-parts";
import type { Order, OrderItem } from "./order-record";

function Line({ label, amount, nested = false }: { label: string; amount?: string; nested?: boolean }) {
  return (
    <Box sx={{ display: "flex", gap: 2, justifyContent: "space-between", pl: nested ? 2 : 0, color: nested ? "text.secondary" : undefined }}>
      <Typography variant="body2" color="inherit">
        {label}
      </Typography>
      {amount !== undefined && (
        <Typography variant="body2" color="inherit" sx={{ whiteSpace: "nowrap" }}>
          {amount}
        </Typography>
      )}
    </Box>
  );
}

export function OrderItemsSection({ order }: { order: Order }) {
  const { t, i18n } = useTranslation();
  const locale = i18n.language;
  // A failed roster read leaves every student unnamed.
  const roster = useEngagementRoster(order.engagementId);
  const nameOf = useMemo(() => {
    const names = new Map((roster.data ?? []).map((student) => [student.id, studentShortName(student)]));
    return (studentId: string) => names.get(studentId) ?? t("orders.detail.studentUnknown");
  }, [roster.data, t]);
  const groups = orderItemGroups(order.items);
  const discounts = orderDiscounts(order.items);
  const itemLabel = (item: OrderItem) =>
    t(item.labCatalogItemId === undefined ? "orders.detail.itemDigital" : "orders.detail.itemPrint", { count: item.quantity });
  const list = new Intl.ListFormat(locale, { type: "conjunction" });
  const separator = t("orders.items.separator");

  return (
    <DrawerSection heading={t("orders.detail.items")} id="order-detail-items">
      <Box sx={{ display: "grid", gap: 1 }} data-testid="order-items">
        {groups.map((group) =>
          group.kind === "single" ? (
            <Line key={group.item.id} label={`${itemLabel(group.item)}${separator}${nameOf(group.item.studentId)}`} amount={moneyText(itemAmountCents(group.item), locale)} />
          ) : (
            <Box key={group.packageLineId}>
              <Line
                label={`${t(`orders.package.heading.${group.tier}`)}${separator}${list.format(group.studentIds.map(nameOf))}`}
                amount={moneyText(group.totalCents, locale)}
              />
              {group.items.map((item) => (
                <Line key={item.id} nested label={group.studentIds.length > 1 ? `${itemLabel(item)}${separator}${nameOf(item.studentId)}` : itemLabel(item)} />
              ))}
            </Box>
          ),
        )}
        {discounts.multiChildCents > 0 && <Line label={t("orders.detail.multiChildDiscount")} amount={deductionText(discounts.multiChildCents, locale)} />}
        {discounts.goldPerkCents > 0 && <Line label={t("orders.detail.goldPerk")} amount={deductionText(discounts.goldPerkCents, locale)} />}
      </Box>
    </DrawerSection>
  );
}
