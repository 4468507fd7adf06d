// Scrolls the section named by the address's fragment to the top of the
// view, on every fragment change and again once the page's data has
// arrived (the sections above it change height then).
import { useRouterState } from "@tanstack/react-router";
import { useEffect } from "react";

export function useFragmentScroll(targets: readonly string[], ready: boolean) {
  const hash = useRouterState({ select: (state) => state.location.hash });
  const fragment = hash.replace(/^#/, "");
  const wanted = targets.includes(fragment) ? fragment : null;
  useEffect(() => {
    if (wanted === null) return;
    document.getElementById(wanted)?.scrollIntoView({ behavior: "smooth", block: "start" });
  }, [wanted, ready]);
}
