// The schools shown for the search box's text. The rows follow the text as a
// deferred update, so the box takes each keystroke at once and a slow render
// of rows gives way to the next keystroke.
import { useDeferredValue, useMemo } from "react";

import type { School } from "./school-record";
import { indexSchools, searchSchools } from "./school-rules";

export interface SchoolSearch {
  shown: readonly School[];
  /** The text `shown` answers; it lags the box's text while rows render. */
  settledQuery: string;
}

export function useSchoolSearch(schools: readonly School[], query: string): SchoolSearch {
  const index = useMemo(() => indexSchools(schools), [schools]);
  const settledQuery = useDeferredValue(query);
  const shown = useMemo(() => searchSchools(index, settledQuery), [index, settledQuery]);
  return { shown, settledQuery };
}
