// The orders screen's filters: the search, the school and the date range.
import Box from "@mui/material/Box";
import InputAdornment from "@mui/material/InputAdornment";
import MenuItem from "@mui/material/MenuItem";
import { FormSelect, FormTextField, SearchIcon } from "@lumenfold/workspace-ui";
import { useTranslation } from "react-i18next";

import { ORDER_DATE_RANGES, type OrderDateRange } from "./order-ranges";
import { ALL_SCHOOLS, type SchoolFilterChoice } from "./orders-view";

export interface OrdersToolbarProps {
  query: string;
  onQuery: (query: string) => void;
  engagement: string;
  onEngagement: (engagement: string) => void;
  choices: readonly SchoolFilterChoice[];
  range: OrderDateRange;
  onRange: (range: OrderDateRange) => void;
}

const isRange = (value: string): value is OrderDateRange => (ORDER_DATE_RANGES as readonly string[]).includes(value);

export function OrdersToolbar({ query, onQuery, engagement, onEngagement, choices, range, onRange }: OrdersToolbarProps) {
  const { t } = useTranslation();
  return (
    <Box sx={{ display: "flex", flexWrap: "wrap", gap: 2, alignItems: "flex-start" }}>
      <Box sx={{ minWidth: { xs: "100%", sm: 280 } }}>
        <FormTextField
          id="orders-search"
          fullWidth
          type="search"
          label={t("orders.search.label")}
          placeholder={t("orders.search.placeholder")}
          value={query}
          onChange={(event) => onQuery(event.target.value)}
          startAdornment={
            <InputAdornment position="start">
              <SearchIcon fontSize="small" />
            </InputAdornment>
          }
        />
      </Box>
      <Box sx={{ minWidth: 200 }}>
        <FormSelect<string>
          id="orders-school"
          fullWidth
          label={t("orders.filter.label")}
          value={engagement}
          onChange={(event) => onEngagement(event.target.value)}
        >
          <MenuItem value={ALL_SCHOOLS}>{t("orders.filter.all")}</MenuItem>
          {choices.map((choice) => (
            <MenuItem key={choice.engagementId} value={choice.engagementId}>
              {choice.label}
            </MenuItem>
          ))}
        </FormSelect>
      </Box>
      <Box sx={{ minWidth: 180 }}>
        <FormSelect<string>
          id="orders-range"
          fullWidth
          label={t("orders.range.label")}
          value={range}
          onChange={(event) => isRange(event.target.value) && onRange(event.target.value)}
        >
          {ORDER_DATE_RANGES.map((value) => (
            <MenuItem key={value} value={value}>
              {t(`orders.range.${value}`)}
            </MenuItem>
          ))}
        </FormSelect>
      </Box>
    </Box>
  );
}
