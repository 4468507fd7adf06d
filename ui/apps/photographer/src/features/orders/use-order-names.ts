// The names the orders screen puts on engagements: the school filter's
// choices and each engagement's school. Engagements and schools that were
// archived still have orders, so both lists are read whole.
import { useMemo } from "react";

import type { NamedSchool } from "../engagements/display-name";
import { useEngagements } from "../engagements/use-engagements";
import { useSchools } from "../schools/use-schools";
import type { Order } from "./order-record";
import { schoolFilterChoices, schoolNamesByEngagement, type SchoolFilterChoice } from "./orders-view";

export interface OrderNames {
  choices: SchoolFilterChoice[];
  /** School names by engagement id; an engagement missing here has an unknown school. */
  schoolNames: Map<string, string>;
}

export function useOrderNames(orders: readonly Order[], locale: string): OrderNames {
  const engagements = useEngagements({ includeArchived: true });
  const active = useSchools();
  const archived = useSchools({ archived: true });
  return useMemo(() => {
    const schools: NamedSchool[] = [...(active.data ?? []), ...(archived.data ?? [])];
    const list = engagements.data ?? [];
    return { choices: schoolFilterChoices(orders, list, schools, locale), schoolNames: schoolNamesByEngagement(list, schools) };
  }, [orders, engagements.data, active.data, archived.data, locale]);
}
