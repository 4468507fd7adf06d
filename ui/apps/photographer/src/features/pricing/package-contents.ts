// What each package tier holds. The platform fixes the contents; the
// photographer only prices them.
import { PACKAGE_TIERS } from "@lumenfold/workspace-ui";

export type PackageTier = (typeof PACKAGE_TIERS)[number];

export const PRINT_SIZES = ["4x6", "5x7", "8x10"] as const;
export type PrintSize = (typeof PRINT_SIZES)[number];

/** Inches of each size, short side first. */
export const PRINT_SIZE_INCHES: Readonly<Record<PrintSize, readonly [number, number]>> = {
  "4x6": [4, 6],
  "5x7": [5, 7],
  "8x10": [8, 10],
};

interface TierContents {
  /** Prints per size, largest first. */
  prints: ReadonlyArray<readonly [PrintSize, number]>;
  /** The tier also holds all of the family's digital photos. */
  digitalSet: boolean;
}

export const PACKAGE_CONTENTS: Readonly<Record<PackageTier, TierContents>> = {
  bronze: { prints: [["5x7", 2], ["4x6", 2]], digitalSet: false },
  silver: { prints: [["8x10", 1], ["5x7", 2], ["4x6", 2]], digitalSet: false },
  gold: { prints: [["8x10", 1], ["5x7", 2], ["4x6", 4]], digitalSet: true },
};

export interface PackageSlot {
  id: string;
  sizeId: PrintSize;
}

/** The tier's print slots; each size counts its own slots from 1 ("bronze.print.5x7.1"). */
export function packageSlots(tier: PackageTier): PackageSlot[] {
  return PACKAGE_CONTENTS[tier].prints.flatMap(([sizeId, count]) =>
    Array.from({ length: count }, (_, index) => ({ id: `${tier}.print.${sizeId}.${index + 1}`, sizeId })),
  );
}

/** The size a print of these inches is, in either orientation; null for any other. */
export function printSizeOf(widthInches: number, heightInches: number): PrintSize | null {
  const short = Math.min(widthInches, heightInches);
  const long = Math.max(widthInches, heightInches);
  return PRINT_SIZES.find((size) => PRINT_SIZE_INCHES[size][0] === short && PRINT_SIZE_INCHES[size][1] === long) ?? null;
}

/** A size as people write it, "5×7". */
export function sizeText(size: PrintSize): string {
  const [short, long] = PRINT_SIZE_INCHES[size];
  return `${short}×${long}`;
}
