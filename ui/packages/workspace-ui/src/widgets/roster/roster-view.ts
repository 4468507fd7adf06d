// The roster as the table shows it: registration from the enrollments,
// natural order, search, the status filter and paging.

export interface RosterStudentLike {
  id: string;
  firstName: string;
  lastName: string;
  grade: string;
  classroom: string;
  studentNumber?: string;
}

export interface EnrolledStudentLike {
  studentId: string;
  photoConsent: boolean;
  directoryInfoOptOut?: boolean;
}

export interface EnrollmentLike {
  students: readonly EnrolledStudentLike[];
}

export type RosterFilter = "all" | "registered" | "not_registered";

export interface StudentRegistration {
  registered: boolean;
  photoConsent: boolean;
  directoryOptOut: boolean;
}

const NOT_REGISTERED: StudentRegistration = { registered: false, photoConsent: false, directoryOptOut: false };

/** Per student id: the flags of the first enrollment that lists the student. */
export function registrationsOf(enrollments: readonly EnrollmentLike[]): Map<string, StudentRegistration> {
  const map = new Map<string, StudentRegistration>();
  for (const enrollment of enrollments) {
    for (const student of enrollment.students) {
      if (map.has(student.studentId)) continue;
      map.set(student.studentId, { registered: true, photoConsent: student.photoConsent, directoryOptOut: student.directoryInfoOptOut === true });
    }
  }
  return map;
}

export const registrationOf = (map: Map<string, StudentRegistration>, id: string) => map.get(id) ?? NOT_REGISTERED;

// Numbers inside the text compare by value ("2" before "10"); case and accents are ignored.
const natural = new Intl.Collator("en", { numeric: true, sensitivity: "base" });
const plain = new Intl.Collator("en", { sensitivity: "base" });

export function compareStudents(a: RosterStudentLike, b: RosterStudentLike): number {
  return (
    natural.compare(a.grade, b.grade) ||
    natural.compare(a.classroom, b.classroom) ||
    plain.compare(`${a.lastName} ${a.firstName}`, `${b.lastName} ${b.firstName}`)
  );
}

export function sortStudents<T extends RosterStudentLike>(students: readonly T[]): T[] {
  return [...students].sort(compareStudents);
}

export function matchesSearch(student: RosterStudentLike, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (needle === "") return true;
  const haystack = [student.firstName, student.lastName, student.grade, student.classroom, student.studentNumber ?? ""].join(" ").toLowerCase();
  return haystack.includes(needle);
}

export function filterStudents<T extends RosterStudentLike>(
  students: readonly T[],
  registrations: Map<string, StudentRegistration>,
  search: string,
  filter: RosterFilter,
): T[] {
  return students.filter((student) => {
    if (!matchesSearch(student, search)) return false;
    if (filter === "all") return true;
    const registered = registrationOf(registrations, student.id).registered;
    return filter === "registered" ? registered : !registered;
  });
}

/** The page to show: the current one, or the last page when the list shrank below it. */
export function clampPage(page: number, count: number, rowsPerPage: number): number {
  const last = Math.max(0, Math.ceil(count / rowsPerPage) - 1);
  return Math.min(Math.max(page, 0), last);
}

export function rangeLabel(from: number, to: number, count: number, of: string): string {
  return `${from}-${to} ${of} ${count}`;
}
