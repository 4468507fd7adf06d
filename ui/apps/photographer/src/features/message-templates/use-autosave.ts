// Saves the parent message 500 ms after the last change, and at once when the
// view is left with a change still waiting. Every save carries the last known
// templates with only the parent message replaced.
import { createLogger, isEmptyMessageDocument, type MessageDocument } from "@lumenfold/workspace-core";
import type { PhotographerProfile } from "@lumenfold/workspace-ui";
import { useCallback, useEffect, useRef, useState } from "react";

import { useUpdateProfile } from "../profile/use-update-profile";

export type MessageTemplates = NonNullable<PhotographerProfile["messageTemplates"]>;

export const AUTOSAVE_DELAY_MS = 500;

const log = createLogger("message-templates");

export function useParentMessageAutosave(initial: MessageTemplates | undefined) {
  const { mutateAsync: updateProfile } = useUpdateProfile();
  const lastKnown = useRef<MessageTemplates>(initial ?? {});
  const newest = useRef<MessageDocument | undefined>(undefined);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);
  const [failed, setFailed] = useState(false);

  const save = useCallback(
    (doc: MessageDocument | undefined) => {
      const templates: MessageTemplates = {
        ...lastKnown.current,
        parentMessage: doc === undefined || isEmptyMessageDocument(doc) ? null : doc,
      };
      lastKnown.current = templates;
      updateProfile({ messageTemplates: templates }).then(
        () => {
          if (mounted.current) setFailed(false);
        },
        (error: unknown) => {
          log.warn("Parent message save failed", { error });
          if (mounted.current) setFailed(true);
        },
      );
    },
    [updateProfile],
  );

  const schedule = useCallback(
    (doc: MessageDocument | undefined) => {
      newest.current = doc;
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = setTimeout(() => {
        timer.current = null;
        save(newest.current);
      }, AUTOSAVE_DELAY_MS);
    },
    [save],
  );

  const retry = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    save(newest.current);
  }, [save]);

  // Leaving the view sends a waiting change at once.
  const saveRef = useRef(save);
  saveRef.current = save;
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (timer.current !== null) {
        clearTimeout(timer.current);
        timer.current = null;
        saveRef.current(newest.current);
      }
    };
  }, []);

  return { schedule, retry, failed };
}
