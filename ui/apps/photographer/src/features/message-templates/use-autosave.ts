// Saves the parent message 500 ms after the last change, and at once when the
// view is left with a change still waiting. Every save carries the last known
// templates with only the parent message replaced.
import { useApiClient } from "@lumenfold/api-client";
import { createLogger, isEmptyMessageDocument, type MessageDocument } from "@lumenfold/workspace-core";
import { useQueryClient } from "@tanstack/react-query";
import { useCallback, useEffect, useRef, useState } from "react";

import { saveMessageTemplates, type MessageTemplates } from "./save-message-templates";

export const AUTOSAVE_DELAY_MS = 500;

const log = createLogger("message-templates");

export function useParentMessageAutosave(initial: MessageTemplates | undefined) {
  const client = useApiClient();
  const queryClient = useQueryClient();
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
      saveMessageTemplates(client, queryClient, templates).then(
        () => {
          if (mounted.current) setFailed(false);
        },
        (error: unknown) => {
          log.warn("Parent message save failed", { error });
          if (mounted.current) setFailed(true);
        },
      );
    },
    [client, queryClient],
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
