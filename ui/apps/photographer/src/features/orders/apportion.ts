// Splitting a whole number of cents over weights without losing or inventing a cent.

/**
 * Largest-remainder split of `amount` over `weights`: each part takes the floor
 * of its exact share, and the cents left over go one each to the parts with the
 * largest remainders, ties to the earlier part. The parts always sum to
 * `amount` when both it and the weights' sum are positive; otherwise every part
 * is 0. Weights must not be negative.
 */
export function apportionByLargestRemainder(amount: number, weights: readonly number[]): number[] {
  const total = weights.reduce((sum, weight) => sum + weight, 0);
  if (amount <= 0 || total <= 0) return weights.map(() => 0);
  // Whole cents times whole cents stays exact in a double far beyond any order.
  const parts = weights.map((weight) => Math.floor((amount * weight) / total));
  const remainders = weights.map((weight, index) => ({ index, remainder: (amount * weight) % total }));
  remainders.sort((a, b) => b.remainder - a.remainder || a.index - b.index);
  let left = amount - parts.reduce((sum, part) => sum + part, 0);
  for (const { index } of remainders) {
    if (left <= 0) break;
    parts[index]! += 1;
    left -= 1;
  }
  return parts;
}

/** round(a × b ÷ c), halves up; 0 when c is 0. */
export function prorate(a: number, b: number, c: number): number {
  return c === 0 ? 0 : Math.round((a * b) / c);
}
