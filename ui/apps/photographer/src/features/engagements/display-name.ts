import type { DateRange, Engagement } from "./engagement-record";

export interface NamedSchool {
  id: string;
  name: string;
}

function dayParts(iso: string, timeZone: string) {
  const parts = new Intl.DateTimeFormat("en-US", { timeZone, year: "numeric", month: "numeric", day: "numeric" }).formatToParts(new Date(iso));
  const pick = (type: string) => parts.find((part) => part.type === type)?.value ?? "";
  return `${pick("year")}-${pick("month")}-${pick("day")}`;
}

/** The first picture day as a date text in the caller's locale and the range's zone. */
export function formatFirstPictureDay(range: DateRange, locale: string): string {
  const start = new Date(range.start);
  const end = new Date(range.end);
  const zone = range.timezone;
  if (dayParts(range.start, zone) === dayParts(range.end, zone)) {
    return new Intl.DateTimeFormat(locale, { timeZone: zone, year: "numeric", month: "long", day: "numeric" }).format(start);
  }
  const from = new Intl.DateTimeFormat(locale, { timeZone: zone, month: "long", day: "numeric" }).format(start);
  const to = new Intl.DateTimeFormat(locale, { timeZone: zone, year: "numeric", month: "long", day: "numeric" }).format(end);
  return `${from} – ${to}`;
}

function firstPictureDay(engagement: Pick<Engagement, "pictureDayDates">): DateRange | undefined {
  let first: DateRange | undefined;
  for (const range of engagement.pictureDayDates) {
    if (first === undefined || Date.parse(range.start) < Date.parse(first.start)) first = range;
  }
  return first;
}

/** "School — first picture day", the school alone, or the id when the school is unknown. */
export function engagementDisplayName(
  engagement: Pick<Engagement, "id" | "schoolId" | "pictureDayDates">,
  schools: readonly NamedSchool[],
  locale: string,
): string {
  const school = schools.find((candidate) => candidate.id === engagement.schoolId);
  if (school === undefined) return engagement.id;
  const first = firstPictureDay(engagement);
  if (first === undefined) return school.name;
  return `${school.name} — ${formatFirstPictureDay(first, locale)}`;
}
