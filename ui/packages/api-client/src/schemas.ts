import { z } from "zod";

/** Accepts any body and yields nothing, for answers the screen has no use for. */
export const ignoredBody = z.unknown().transform((): undefined => undefined);

// Unicode general category Cc.
const CONTROL_CHARS = /\p{Cc}/u;
const FORMULA_PREFIX = /^[=+\-@]/;

/** A text that cannot carry control characters into a screen, a file or a log. */
export const plainText = z.string().refine((value) => !CONTROL_CHARS.test(value), {
  message: "Must not contain control characters",
  params: { reason: "control_chars" },
});

/** A text that a spreadsheet would not read as a formula when exported. */
export const sheetSafeText = plainText.refine((value) => !FORMULA_PREFIX.test(value), {
  message: "Must not begin with =, +, -, or @",
  params: { reason: "formula_prefix" },
});

export const dateTimeText = z.iso.datetime({ offset: true });

/** Wraps a record schema in the service's usual {"data": …} answer. */
export function dataEnvelope<S extends z.ZodType>(schema: S) {
  return z.object({ data: schema });
}

/** The account's sharing and marketing choices (GET and PATCH "/api/me/preferences"). */
export const preferencesRecordSchema = z.object({
  _v: z.number().default(1),
  ownerType: z.enum(["parent", "school_admin", "photographer", "admin"]),
  ownerId: z.string().min(1),
  shareImprovementLogs: z.boolean().default(true),
  commercialMarketingOptIn: z.boolean().default(false),
  createdAt: dateTimeText,
  updatedAt: dateTimeText,
});

export type PreferencesRecord = z.infer<typeof preferencesRecordSchema>;
