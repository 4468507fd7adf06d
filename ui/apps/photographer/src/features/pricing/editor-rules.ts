// How the pricing editors read what the photographer typed. Each reader
// gives the value, or the problem the editor names in its own words.
import { centsToInput, parseMoneyInput, type PackagePriceRule } from "@lumenfold/workspace-ui";

import { MULTI_CHILD_MAX_PERCENT, type MultiChildDiscount, type PrintOverride } from "./pricing-record";

export type TextRead<V, P extends string> = { ok: true; value: V } | { ok: false; problem: P };

const DECIMAL = /^(?:\d+\.?\d*|\.\d+)$/;
const DIGITS = /^\d+$/;

export const DEFAULT_MARKUP_MAX = 1000;
export const PRINT_MARKUP_MAX = 10000;
export const PACKAGE_DISCOUNT_MAX = 90;
export const GOLD_PERK_MAX = 50;

const ok = <V>(value: V) => ({ ok: true, value }) as const;
const problem = <P extends string>(name: P) => ({ ok: false, problem: name }) as const;

/** A decimal number within 0..max, or null. */
function decimalWithin(text: string, max: number): number | null {
  const trimmed = text.trim();
  if (!DECIMAL.test(trimmed)) return null;
  const value = Number(trimmed);
  return value >= 0 && value <= max ? value : null;
}

/** A whole number of digits only within min..max, or null. */
function wholeWithin(text: string, min: number, max: number): number | null {
  const trimmed = text.trim();
  if (!DIGITS.test(trimmed)) return null;
  const value = Number(trimmed);
  return value >= min && value <= max ? value : null;
}

export function readDefaultMarkup(text: string): TextRead<number, "range"> {
  const value = decimalWithin(text, DEFAULT_MARKUP_MAX);
  return value === null ? problem("range") : ok(value);
}

export function readGoldPerk(text: string): TextRead<number, "invalid"> {
  const value = wholeWithin(text, 0, GOLD_PERK_MAX);
  return value === null ? problem("invalid") : ok(value);
}

/** One multi-child percent: a whole number from 1 to the maximum. */
export function readMultiChildPercent(text: string): number | null {
  return wholeWithin(text, 1, MULTI_CHILD_MAX_PERCENT);
}

export interface MultiChildDraft {
  enabled: boolean;
  second: string;
  additional: string;
}

export interface MultiChildCheck {
  secondError: "range" | null;
  additionalError: "range" | "order" | null;
  /** The discount to send, when both texts are values and it keeps its rules. */
  discount: MultiChildDiscount | null;
}

/** The percents are checked even while the switch is off: a stored 0 shows its error. */
export function checkMultiChild(draft: MultiChildDraft): MultiChildCheck {
  const second = readMultiChildPercent(draft.second);
  const additional = readMultiChildPercent(draft.additional);
  const order = second !== null && additional !== null && additional < second;
  return {
    secondError: second === null ? "range" : null,
    additionalError: additional === null ? "range" : order ? "order" : null,
    discount:
      second === null || additional === null || order
        ? null
        : { enabled: draft.enabled, secondChildPercentOff: second, additionalChildPercentOff: additional },
  };
}

export const NO_MULTI_CHILD_DISCOUNT: MultiChildDiscount = { enabled: false, secondChildPercentOff: 20, additionalChildPercentOff: 20 };

export function multiChildDraftOf(stored: MultiChildDiscount): MultiChildDraft {
  return { enabled: stored.enabled, second: String(stored.secondChildPercentOff), additional: String(stored.additionalChildPercentOff) };
}

export function multiChildChanged(draft: MultiChildDraft, stored: MultiChildDiscount): boolean {
  const storedDraft = multiChildDraftOf(stored);
  return draft.enabled !== stored.enabled || draft.second.trim() !== storedDraft.second || draft.additional.trim() !== storedDraft.additional;
}

export type PackageRuleKind = PackagePriceRule["kind"];

export interface RuleDraft<K extends string> {
  kind: K;
  text: string;
}

export function packageDraftOf(rule: PackagePriceRule): RuleDraft<PackageRuleKind> {
  return { kind: rule.kind, text: rule.kind === "discount_percent" ? String(rule.percent) : centsToInput(rule.priceCents) };
}

export function readPackageRule(draft: RuleDraft<PackageRuleKind>): TextRead<PackagePriceRule, "required" | "discount" | "fixed"> {
  if (draft.text.trim() === "") return problem("required");
  if (draft.kind === "discount_percent") {
    const percent = wholeWithin(draft.text, 0, PACKAGE_DISCOUNT_MAX);
    return percent === null ? problem("discount") : ok({ kind: "discount_percent", percent });
  }
  const priceCents = parseMoneyInput(draft.text);
  return priceCents === null || priceCents <= 0 ? problem("fixed") : ok({ kind: "fixed_price", priceCents });
}

export type PrintRuleKind = PrintOverride["kind"];

export function printDraftOf(override: PrintOverride): RuleDraft<PrintRuleKind> {
  if (override.kind === "markup_percent") return { kind: override.kind, text: String(override.percent) };
  if (override.kind === "fixed_price") return { kind: override.kind, text: centsToInput(override.priceCents) };
  return { kind: "none", text: "" };
}

export function readPrintOverride(draft: RuleDraft<PrintRuleKind>): TextRead<PrintOverride, "required" | "markup" | "fixed"> {
  if (draft.kind === "none") return ok({ kind: "none" });
  if (draft.text.trim() === "") return problem("required");
  if (draft.kind === "markup_percent") {
    const percent = decimalWithin(draft.text, PRINT_MARKUP_MAX);
    return percent === null ? problem("markup") : ok({ kind: "markup_percent", percent });
  }
  const priceCents = parseMoneyInput(draft.text);
  return priceCents === null ? problem("fixed") : ok({ kind: "fixed_price", priceCents });
}

export function samePrintOverride(a: PrintOverride, b: PrintOverride): boolean {
  if (a.kind === "markup_percent" && b.kind === "markup_percent") return a.percent === b.percent;
  if (a.kind === "fixed_price" && b.kind === "fixed_price") return a.priceCents === b.priceCents;
  return a.kind === "none" && b.kind === "none";
}

export function samePackageRule(a: PackagePriceRule, b: PackagePriceRule): boolean {
  if (a.kind === "discount_percent" && b.kind === "discount_percent") return a.percent === b.percent;
  return a.kind === "fixed_price" && b.kind === "fixed_price" && a.priceCents === b.priceCents;
}

