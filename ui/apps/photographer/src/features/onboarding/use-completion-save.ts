// The save that ends onboarding, once per visit; it warns when it hangs and
// leads to the workspace once it succeeds.
import { useNavigate } from "@tanstack/react-router";
import { useCallback, useEffect, useRef, useState } from "react";

import { useUpdateProfile } from "../profile/use-update-profile";

export const COMPLETION_SLOW_MS = 12_000;

export type CompletionStatus = "idle" | "saving" | "failed" | "done";

export interface CompletionSave {
  status: CompletionStatus;
  /** True once the save was started in this visit. */
  started: boolean;
  /** The save has been pending for longer than it should. */
  slow: boolean;
  save(): void;
}

export function useCompletionSave(): CompletionSave {
  const update = useUpdateProfile();
  const navigate = useNavigate();
  const [status, setStatus] = useState<CompletionStatus>("idle");
  const [slow, setSlow] = useState(false);
  const attempt = useRef(0);
  const [round, setRound] = useState(0);
  const navigated = useRef(false);

  const save = useCallback(() => {
    const token = ++attempt.current;
    setRound(token);
    setStatus("saving");
    setSlow(false);
    const now = new Date().toISOString();
    update.mutate(
      { onboardingStepsCompleted: { modelInstall: now }, onboardingCompletedAt: now },
      {
        onSuccess: () => {
          if (token !== attempt.current) return;
          setStatus("done");
          if (navigated.current) return;
          navigated.current = true;
          void navigate({ to: "/dashboard/scheduling", replace: true });
        },
        onError: () => {
          if (token === attempt.current) setStatus("failed");
        },
      },
    );
  }, [update, navigate]);

  useEffect(() => {
    if (status !== "saving") return undefined;
    const timer = setTimeout(() => setSlow(true), COMPLETION_SLOW_MS);
    return () => clearTimeout(timer);
  }, [status, round]);

  return { status, started: status !== "idle", slow: slow && status === "saving", save };
}
