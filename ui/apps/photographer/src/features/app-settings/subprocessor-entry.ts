// A declared subprocessor as the add dialog builds it from the form.
import { subprocessorSchema, type Subprocessor } from "@lumenfold/workspace-ui";

export interface SubprocessorForm {
  name: string;
  purpose: string;
  categories: string;
  vendorUrl: string;
  acknowledged: boolean;
}

export const EMPTY_SUBPROCESSOR_FORM: SubprocessorForm = { name: "", purpose: "", categories: "", vendorUrl: "", acknowledged: false };

export const NAME_MAX = 200;
export const PURPOSE_MAX = 500;

/** The trimmed, non-blank comma-separated parts. */
export function dataCategoriesOf(text: string): string[] {
  return text
    .split(",")
    .map((part) => part.trim())
    .filter((part) => part !== "");
}

export function canAddSubprocessor(form: SubprocessorForm): boolean {
  return form.name.trim() !== "" && form.purpose.trim() !== "" && dataCategoriesOf(form.categories).length > 0 && form.acknowledged;
}

/** The entry the form describes, or null when it breaks the profile's subprocessor rule. */
export function buildSubprocessor(form: SubprocessorForm, id: string, now: Date): Subprocessor | null {
  const vendorUrl = form.vendorUrl.trim();
  const entry = {
    id,
    name: form.name.trim(),
    purpose: form.purpose.trim(),
    dataCategories: dataCategoriesOf(form.categories),
    ...(vendorUrl === "" ? {} : { vendorUrl }),
    acknowledgedByPhotographer: form.acknowledged,
    acknowledgedAt: now.toISOString(),
  };
  const parsed = subprocessorSchema.safeParse(entry);
  return parsed.success ? parsed.data : null;
}
