// The one rule set of the editors that save on commit (a package's rule, a
// print's rule, the Gold perk): Enter commits, leaving the field commits
// unless a save is running, Escape puts the stored value back, typing clears
// the error, and a commit of the stored value (or of the one being saved)
// only clears the error.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from "react";

export type EditorRead<V> = { ok: true; value: V } | { ok: false; error: string };

export interface CommitEditorRules<D, V> {
  stored: V;
  /** The draft that shows a value. */
  draftOf(value: V): D;
  read(draft: D): EditorRead<V>;
  same(a: V, b: V): boolean;
  /** Why the value may not be sent (a floor the screen can compute), or null. */
  check(value: V): string | null;
  /** Sends the value; rejects when the service refuses it. */
  save(value: V): Promise<unknown>;
  /** The text of a refusal that keeps the edit on screen, or null to put the stored value back. */
  keptFailure(error: unknown): string | null;
}

export interface CommitEditor<D> {
  draft: D;
  error: string | null;
  saving: boolean;
  /** The photographer changed the draft: the error goes. */
  change(draft: D): void;
  /** Commits the given draft (the current one when absent) under the rules. */
  commit(draft?: D, options?: { skipCheck?: boolean }): void;
  onKeyDown(event: KeyboardEvent): void;
  onBlur(): void;
}

/** A key that is the same for equal plain values whatever their field order. */
function valueKey(value: unknown): string {
  if (value === null || typeof value !== "object") return JSON.stringify(value);
  return JSON.stringify(Object.entries(value).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
}

export function useCommitEditor<D, V>(rules: CommitEditorRules<D, V>): CommitEditor<D> {
  const latest = useRef(rules);
  latest.current = rules;
  const [draft, setDraftState] = useState<D>(() => rules.draftOf(rules.stored));
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(0);
  const draftRef = useRef(draft);
  const runningRef = useRef(0);
  // The value of the save still running; forgotten when it fails or the stored value changes.
  const pendingRef = useRef<{ value: V } | null>(null);
  // The values a save of this editor moves the stored value between (an
  // optimistic update and its rollback): those changes do not restart it.
  const ownKeys = useRef<ReadonlySet<string>>(new Set());

  const setDraft = useCallback((next: D) => {
    draftRef.current = next;
    setDraftState(next);
  }, []);

  const storedKey = valueKey(rules.stored);
  const seenKey = useRef(storedKey);
  useEffect(() => {
    if (storedKey === seenKey.current) return;
    seenKey.current = storedKey;
    pendingRef.current = null;
    if (ownKeys.current.has(storedKey)) return;
    setDraft(latest.current.draftOf(latest.current.stored));
    setError(null);
  }, [storedKey, setDraft]);

  const startSave = useCallback(
    (value: V) => {
      const current = latest.current;
      const before = current.stored;
      ownKeys.current = new Set([valueKey(value), valueKey(before)]);
      const pending = { value };
      pendingRef.current = pending;
      runningRef.current += 1;
      setRunning(runningRef.current);
      const settle = () => {
        if (pendingRef.current === pending) pendingRef.current = null;
        runningRef.current -= 1;
        setRunning(runningRef.current);
      };
      current.save(value).then(
        () => {
          settle();
          setError(null);
        },
        (failure: unknown) => {
          settle();
          const kept = latest.current.keptFailure(failure);
          if (kept !== null) {
            setError(kept);
          } else {
            setDraft(latest.current.draftOf(before));
            setError(null);
          }
        },
      );
    },
    [setDraft],
  );

  const commit = useCallback(
    (next?: D, options?: { skipCheck?: boolean }) => {
      const current = latest.current;
      const read = current.read(next ?? draftRef.current);
      if (!read.ok) {
        setError(read.error);
        return;
      }
      const pending = pendingRef.current;
      if (current.same(read.value, current.stored) || (pending !== null && current.same(read.value, pending.value))) {
        setError(null);
        return;
      }
      const refused = options?.skipCheck === true ? null : current.check(read.value);
      if (refused !== null) {
        setError(refused);
        return;
      }
      startSave(read.value);
    },
    [startSave],
  );

  const change = useCallback(
    (next: D) => {
      setDraft(next);
      setError(null);
    },
    [setDraft],
  );

  const onKeyDown = useCallback(
    (event: KeyboardEvent) => {
      if (event.key === "Enter") {
        event.preventDefault();
        commit();
      } else if (event.key === "Escape") {
        setDraft(latest.current.draftOf(latest.current.stored));
        setError(null);
      }
    },
    [commit, setDraft],
  );

  const onBlur = useCallback(() => {
    if (runningRef.current === 0) commit();
  }, [commit]);

  return { draft, error, saving: running > 0, change, commit, onKeyDown, onBlur };
}
