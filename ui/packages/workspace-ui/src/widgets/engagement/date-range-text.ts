// Texts of a shoot day's range, every part in the range's own time zone.
import { isValidTimeZone } from "../../helpers/dates";

export interface DateRangeLike {
  start: string;
  end: string;
  timezone: string;
}

interface Parsed {
  start: Date;
  end: Date;
  timeZone: string;
}

function parse(range: DateRangeLike): Parsed | null {
  const start = new Date(range.start);
  const end = new Date(range.end);
  if (Number.isNaN(start.getTime()) || Number.isNaN(end.getTime())) return null;
  // A zone the runtime does not know would make every formatter throw.
  return { start, end, timeZone: isValidTimeZone(range.timezone) ? range.timezone : "UTC" };
}

const format = (date: Date, locale: string, timeZone: string, options: Intl.DateTimeFormatOptions) =>
  new Intl.DateTimeFormat(locale, { ...options, timeZone }).format(date);

const LONG_DATE: Intl.DateTimeFormatOptions = { year: "numeric", month: "long", day: "numeric" };
const SHORT_DATE: Intl.DateTimeFormatOptions = { month: "short", day: "numeric" };
const TIME: Intl.DateTimeFormatOptions = { hour: "numeric", minute: "2-digit" };
const TIME_WITH_ZONE: Intl.DateTimeFormatOptions = { ...TIME, timeZoneName: "short" };

export interface TileRangeText {
  month: string;
  day: string;
  /** The time line of the tile. */
  timeRange: string;
  /** What a screen reader hears for the range. */
  spoken: string;
}

/** The parts of a calendar tile; null when the range's times cannot be read. */
export function tileRangeText(range: DateRangeLike, locale: string): TileRangeText | null {
  const parsed = parse(range);
  if (parsed === null) return null;
  const { start, end, timeZone } = parsed;
  const at = (date: Date, options: Intl.DateTimeFormatOptions) => format(date, locale, timeZone, options);
  const longStart = at(start, LONG_DATE);
  const startTime = at(start, TIME);
  const endTime = at(end, TIME);
  const sameDay = longStart === at(end, LONG_DATE);
  const shortEnd = at(end, SHORT_DATE);
  return {
    month: at(start, { month: "short" }),
    day: at(start, { day: "numeric" }),
    timeRange: sameDay ? `${startTime} – ${endTime}` : `${startTime} – ${shortEnd} · ${endTime}`,
    spoken: sameDay ? `${longStart}, ${startTime} to ${endTime}` : `${longStart}, ${startTime} to ${shortEnd} ${endTime}`,
  };
}

/** The range with its times and zone; the raw texts when they cannot be read. */
export function formatRangeWithTimes(range: DateRangeLike, locale: string): string {
  const parsed = parse(range);
  if (parsed === null) return `${range.start} – ${range.end}`;
  const { start, end, timeZone } = parsed;
  const at = (date: Date, options: Intl.DateTimeFormatOptions) => format(date, locale, timeZone, options);
  const longStart = at(start, LONG_DATE);
  const longEnd = at(end, LONG_DATE);
  if (longStart === longEnd) return `${longStart} · ${at(start, TIME)} – ${at(end, TIME_WITH_ZONE)}`;
  return `${longStart} ${at(start, TIME_WITH_ZONE)} – ${longEnd} ${at(end, TIME_WITH_ZONE)}`;
}

/** The range's dates only; the raw texts when they cannot be read. */
export function formatRangeDates(range: DateRangeLike, locale: string): string {
  const parsed = parse(range);
  if (parsed === null) return `${range.start} – ${range.end}`;
  const { start, end, timeZone } = parsed;
  const at = (date: Date, options: Intl.DateTimeFormatOptions) => format(date, locale, timeZone, options);
  const longStart = at(start, LONG_DATE);
  const longEnd = at(end, LONG_DATE);
  if (longStart === longEnd) return longStart;
  return `${at(start, { month: "long", day: "numeric" })} – ${longEnd}`;
}

/** Start instants in time order; ranges whose start cannot be read go last, in their given order. */
export function compareRangeStarts(a: DateRangeLike, b: DateRangeLike): number {
  const x = Date.parse(a.start);
  const y = Date.parse(b.start);
  const xBad = Number.isNaN(x);
  const yBad = Number.isNaN(y);
  if (xBad || yBad) return xBad === yBad ? 0 : xBad ? 1 : -1;
  return x - y;
}
