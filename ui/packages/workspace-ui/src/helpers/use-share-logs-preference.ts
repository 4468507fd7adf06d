// The locally stored choice to share improvement logs, as a hook.
import { SHARE_LOGS_KEY, shareImprovementLogsEnabled } from "@lumenfold/workspace-core";
import { useCallback, useState } from "react";

export function useShareLogsPreference(): { enabled: boolean; setEnabled: (enabled: boolean) => void } {
  const [enabled, setState] = useState(shareImprovementLogsEnabled);
  const setEnabled = useCallback((next: boolean) => {
    try {
      localStorage.setItem(SHARE_LOGS_KEY, String(next));
    } catch {
      // Unwritable storage: the choice holds for this page.
    }
    setState(next);
  }, []);
  return { enabled, setEnabled };
}
