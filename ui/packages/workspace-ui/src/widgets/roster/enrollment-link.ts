// Where parents enroll, and the counts the enrollment summary shows.
import type { EnrollmentLike } from "./roster-view";

const LOOPBACK = "localhost";
const LOCAL_PARENT_PORT = 3110;

/**
 * The parent site's base address: a non-empty override; else, from a
 * loopback origin with a port, the local parent site on port 3110 over plain
 * HTTP; else, from a host one label under the loopback name, the same origin
 * with that label replaced by "parent"; else the current origin.
 */
export function parentBaseUrl(currentOrigin: string, override?: string | null): string {
  if (override !== undefined && override !== null && override.trim() !== "") return override.trim();
  let url: URL;
  try {
    url = new URL(currentOrigin);
  } catch {
    return currentOrigin;
  }
  const web = url.protocol === "http:" || url.protocol === "https:";
  if (web && url.hostname === LOOPBACK && url.port !== "") return `http://${LOOPBACK}:${LOCAL_PARENT_PORT}`;
  const labels = url.hostname.split(".");
  if (web && labels.length === 2 && labels[1] === LOOPBACK && labels[0] !== "") {
    return `${url.protocol}//parent.${LOOPBACK}${url.port === "" ? "" : `:${url.port}`}`;
  }
  return currentOrigin;
}

export function enrollmentLink(baseUrl: string, enrollmentCode: string): string {
  return `${baseUrl.replace(/\/+$/, "")}/parent/enroll/${enrollmentCode}`;
}

export interface EnrollmentCounts {
  enrollments: number;
  /** Students across all enrollments: one listed by two enrollments counts twice. */
  students: number;
  consenting: number;
  /** "—" without students, else the rounded share of consenting students with "%". */
  photoConsentText: string;
  roster: null | { registeredPercent: number; unregistered: number; allRegistered: boolean };
}

export function enrollmentCounts(enrollments: readonly EnrollmentLike[], rosterTotal: number | null): EnrollmentCounts {
  let students = 0;
  let consenting = 0;
  for (const enrollment of enrollments) {
    for (const student of enrollment.students) {
      students += 1;
      if (student.photoConsent) consenting += 1;
    }
  }
  const photoConsentText = students === 0 ? "—" : `${Math.round((consenting / Math.max(students, 1)) * 100)}%`;
  const roster =
    rosterTotal === null
      ? null
      : (() => {
          const unregistered = Math.max(rosterTotal - students, 0);
          return {
            registeredPercent: Math.round((students / Math.max(rosterTotal, 1)) * 100),
            unregistered,
            allRegistered: students > 0 && unregistered === 0,
          };
        })();
  return { enrollments: enrollments.length, students, consenting, photoConsentText, roster };
}
