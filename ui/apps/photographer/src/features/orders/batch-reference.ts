// The short reference a delivery batch is shown under.

const MAX_REFERENCE_LENGTH = 32;

/** "B-" and the batch id's first eight characters without hyphens, then "-" and the suffix's letters and digits, if any. */
export function batchReference(batchId: string, suffix: string): string {
  const head = `B-${batchId.replace(/-/g, "").slice(0, 8)}`;
  const tail = suffix.replace(/[^A-Za-z0-9]/g, "");
  return (tail === "" ? head : `${head}-${tail}`).slice(0, MAX_REFERENCE_LENGTH);
}
