// The yearly earnings statement as the service reports it: one set of
// figures for the year, one per month, and the sales tax by state. Every
// amount is whole US cents; a net figure may be negative.
import { dataEnvelope, dateTimeText } from "@lumenfold/api-client";
import { z } from "zod";

const whole = z.number().int();

export const earningsFiguresSchema = z.object({
  grossSalesCents: whole,
  refundsCents: whole,
  disputeLossesCents: whole,
  salesTaxRemittedCents: whole,
  platformFeeCents: whole,
  labCostCents: whole,
  schoolShareCents: whole,
  deliveryShippingCents: whole,
  deliveryShippingOwedCents: whole,
  netEarningsCents: whole,
  orderCount: whole,
});
export type EarningsFigures = z.infer<typeof earningsFiguresSchema>;

export const monthFiguresSchema = earningsFiguresSchema.extend({ month: z.number().int().min(1).max(12) });
export type MonthFigures = z.infer<typeof monthFiguresSchema>;

export const stateSalesTaxSchema = z.object({
  state: z.string().regex(/^[A-Za-z]{2}$/),
  taxableSalesCents: whole,
  taxRemittedCents: whole,
});
export type StateSalesTax = z.infer<typeof stateSalesTaxSchema>;

export const earningsStatementSchema = z.object({
  year: z.number().int(),
  // Orders are counted by payment time in UTC; another basis would not match the tax form.
  basis: z.literal("paidAt-utc"),
  generatedAt: dateTimeText,
  totals: earningsFiguresSchema,
  months: z.array(monthFiguresSchema).length(12),
  salesTaxByState: z.array(stateSalesTaxSchema),
  ordersMissingSnapshot: z.number().int().min(0),
});
export type EarningsStatement = z.infer<typeof earningsStatementSchema>;

export const earningsStatementResponseSchema = dataEnvelope(earningsStatementSchema);
