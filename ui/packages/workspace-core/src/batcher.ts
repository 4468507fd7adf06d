// Collects records for shipping: identical records collapse into a repeat
// count, the queue and the records of one page load are bounded, and what
// is lost on the way is counted and reported with the next batch.
import type { LogLevel, LogRecord } from "./logger";
import { makeSafeContext } from "./safe-context";

export interface BatchEntry {
  record: LogRecord;
  repeatCount: number;
}

/** Sends one batch; a rejection counts the batch's records as dropped. */
export type BatchTransport = (records: LogRecord[], droppedCount: number) => Promise<void>;

export interface BatcherOptions {
  transport: BatchTransport;
  batchSize?: number;
  maxQueue?: number;
  maxPerPage?: number;
  flushIntervalMs?: number;
}

export interface LogBatcher {
  enqueue(record: LogRecord): void;
  flush(): Promise<void>;
  stop(): void;
  readonly droppedCount: number;
  readonly queued: number;
}

const KNOWN_LEVELS: readonly LogLevel[] = ["debug", "info", "warn", "error", "fatal"];

export function createLogBatcher({
  transport,
  batchSize = 20,
  maxQueue = 200,
  maxPerPage = 500,
  flushIntervalMs = 10_000,
}: BatcherOptions): LogBatcher {
  const queue: BatchEntry[] = [];
  const byKey = new Map<string, BatchEntry>();
  const keyOf = new WeakMap<BatchEntry, string>();
  let accepted = 0;
  let dropped = 0;
  let stopped = false;
  let tail: Promise<void> = Promise.resolve();
  let pending = 0;

  function remove(entry: BatchEntry): void {
    const key = keyOf.get(entry);
    if (key !== undefined && byKey.get(key) === entry) byKey.delete(key);
  }

  function enqueue(record: LogRecord): void {
    if (stopped || accepted >= maxPerPage) {
      dropped += 1;
      return;
    }
    accepted += 1;
    try {
      const level = KNOWN_LEVELS.includes(record.level) ? record.level : "error";
      const message = typeof record.message === "string" ? record.message : "[Unreadable]";
      const key = `${level}|${record.tag}|${message}`;
      const existing = byKey.get(key);
      if (existing !== undefined) {
        existing.repeatCount += 1;
        return;
      }
      const entry: BatchEntry = {
        record: { ...record, level, message, context: makeSafeContext(record.context, true) },
        repeatCount: 1,
      };
      keyOf.set(entry, key);
      byKey.set(key, entry);
      queue.push(entry);
    } catch {
      dropped += 1;
      return;
    }
    while (queue.length > maxQueue) {
      const oldest = queue.shift()!;
      remove(oldest);
      dropped += oldest.repeatCount;
    }
  }

  async function drain(): Promise<void> {
    while (queue.length > 0) {
      const batch = queue.splice(0, batchSize);
      batch.forEach(remove);
      const records = batch.map(({ record, repeatCount }) =>
        repeatCount > 1 ? { ...record, context: { ...record.context, repeatCount } } : record,
      );
      try {
        await transport(records, dropped);
      } catch {
        dropped += batch.reduce((sum, entry) => sum + entry.repeatCount, 0);
      }
    }
  }

  function flush(): Promise<void> {
    // One flush at a time: a flush asked for meanwhile runs after it. An
    // idle batcher takes its batch at once, so records logged after this
    // call go with a later batch.
    const run = pending === 0 ? drain() : tail.then(drain);
    pending += 1;
    tail = run.then(() => {
      pending -= 1;
    });
    return run;
  }

  const timer = setInterval(() => void flush(), flushIntervalMs);

  return {
    enqueue,
    flush,
    stop() {
      stopped = true;
      clearInterval(timer);
    },
    get droppedCount() {
      return dropped;
    },
    get queued() {
      return queue.length;
    },
  };
}
