import { ThemeProvider } from "@mui/material/styles";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { lightTheme } from "../../theme/themes";
import { enrollmentCounts, enrollmentLink, parentBaseUrl } from "./enrollment-link";
import { EnrollmentSummary } from "./enrollment-summary";
import { RosterTable, type RosterTableLabels } from "./roster-table";
import { clampPage, filterStudents, registrationsOf, sortStudents, type EnrollmentLike, type RosterStudentLike } from "./roster-view";

afterEach(cleanup);

const student = (id: string, firstName: string, lastName: string, grade: string, classroom = "A", studentNumber?: string): RosterStudentLike => ({
  id,
  firstName,
  lastName,
  grade,
  classroom,
  studentNumber,
});

describe("roster order", () => {
  it("sorts grades and classrooms naturally, then names ignoring case and accents", () => {
    const sorted = sortStudents([
      student("k", "Kim", "Lee", "K"),
      student("10", "Tom", "Ng", "10"),
      student("2b", "Ann", "Bo", "2", "B10"),
      student("2a2", "zoe", "Émile", "2", "b2"),
      student("2a1", "Yan", "emile", "2", "B2"),
      student("1", "Al", "Zed", "1"),
    ]);
    expect(sorted.map((s) => s.id)).toEqual(["1", "2a1", "2a2", "2b", "10", "k"]);
  });
});

describe("roster search and filter", () => {
  const roster = [student("a", "Mia", "Stone", "3", "Rm 12", "S-100"), student("b", "Leo", "Park", "4", "#12"), student("c", "Ava", "Cruz", "4", "B")];
  const enrollments: EnrollmentLike[] = [
    { students: [{ studentId: "a", photoConsent: true }] },
    { students: [{ studentId: "a", photoConsent: false, directoryInfoOptOut: true }, { studentId: "b", photoConsent: false, directoryInfoOptOut: true }] },
  ];
  const registrations = registrationsOf(enrollments);

  it.each<[string, string, "all" | "registered" | "not_registered", string[]]>([
    ["everything", "", "all", ["a", "b", "c"]],
    ["the student number", "s-100", "all", ["a"]],
    ["text with a hash only where it is typed", "#12", "all", ["b"]],
    ["surrounding blanks and case", "  PARK ", "all", ["b"]],
    ["words across fields", "mia stone", "all", ["a"]],
    ["registered only", "", "registered", ["a", "b"]],
    ["not registered only", "", "not_registered", ["c"]],
    ["search and filter together", "4", "registered", ["b"]],
  ])("%s", (_name, search, filter, ids) => {
    expect(filterStudents(roster, registrations, search, filter).map((s) => s.id)).toEqual(ids);
  });

  it("takes the flags from the first enrollment listing the student", () => {
    expect(registrations.get("a")).toEqual({ registered: true, photoConsent: true, directoryOptOut: false });
    expect(registrations.get("b")).toEqual({ registered: true, photoConsent: false, directoryOptOut: true });
  });

  it.each([
    [0, 30, 10, 0],
    [2, 30, 10, 2],
    [2, 15, 10, 1],
    [4, 0, 10, 0],
  ])("page %i of %i rows by %i shows page %i", (page, count, rows, shown) => {
    expect(clampPage(page, count, rows)).toBe(shown);
  });
});

const labels: RosterTableLabels = {
  searchPlaceholder: "Search students",
  filters: { all: "All", registered: "Registered", notRegistered: "Not registered" },
  columns: { name: "Name", grade: "Grade", classroom: "Class", studentNumber: "Number", status: "Status", actions: "Actions" },
  registered: "Registered",
  notRegistered: "Not registered",
  photoConsent: "Consent",
  directoryOptOut: "Opt-out",
  emptyState: "No students yet",
  emptyStateFiltered: "No students match",
  regionLabel: "Students",
  downloadUnenrolled: "Download",
  pagination: { of: "of", rowsPerPage: "Rows", previousPage: "Previous page", nextPage: "Next page" },
  rowActions: { open: "Actions for", edit: "Edit", remove: "Remove", submitDsr: "Data request" },
};

// Whole tables render slowly in the emulated page when the machine is busy.
describe("RosterTable paging", { timeout: 20_000 }, () => {
  const many = Array.from({ length: 23 }, (_, i) => student(`s${i}`, `First${i}`, `Last${String(i).padStart(2, "0")}`, "1"));

  it("labels the range, returns to the first page on a new search and follows a shrinking list", () => {
    render(<RosterTable students={many} enrollments={[]} labels={labels} />);
    expect(screen.getByText("1-10 of 23")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Next page"));
    fireEvent.click(screen.getByLabelText("Next page"));
    expect(screen.getByText("21-23 of 23")).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText("Search students"), { target: { value: "last1" } });
    expect(screen.getByText("1-10 of 10")).toBeTruthy();
    fireEvent.change(screen.getByPlaceholderText("Search students"), { target: { value: "nobody" } });
    expect(screen.getByText("No students match")).toBeTruthy();
  });

  it("moves to the last page when the students shrink under the current one", () => {
    const { rerender } = render(<RosterTable students={many} enrollments={[]} labels={labels} />);
    fireEvent.click(screen.getByLabelText("Next page"));
    fireEvent.click(screen.getByLabelText("Next page"));
    rerender(<RosterTable students={many.slice(0, 12)} enrollments={[]} labels={labels} />);
    expect(screen.getByText("11-12 of 12")).toBeTruthy();
  });

  it("offers the data request only for registered students", () => {
    const roster = [student("a", "Mia", "Stone", "1"), student("b", "Leo", "Park", "1")];
    render(
      <RosterTable
        students={roster}
        enrollments={[{ students: [{ studentId: "a", photoConsent: true }] }]}
        labels={labels}
        actions={{ onEdit: () => {}, onRemove: () => {}, onSubmitDsr: () => {} }}
      />,
    );
    fireEvent.click(screen.getByLabelText("Actions for: Leo Park"));
    const item = within(screen.getByRole("menu")).getByRole("menuitem", { name: "Data request" });
    expect(item.getAttribute("aria-disabled")).toBe("true");
  });
});

describe("enrollment link", () => {
  it.each<[string, string, string | undefined, string]>([
    ["an override wins", "http://localhost:5173", "https://parents.example.com/", "https://parents.example.com/parent/enroll/CODE"],
    ["a blank override is ignored", "https://app.example.com", "  ", "https://app.example.com/parent/enroll/CODE"],
    ["loopback with a port", "http://localhost:5173", undefined, "http://localhost:3110/parent/enroll/CODE"],
    ["secure loopback with a port", "https://localhost:8443", undefined, "http://localhost:3110/parent/enroll/CODE"],
    ["loopback without a port", "http://localhost", undefined, "http://localhost/parent/enroll/CODE"],
    ["one label under loopback, with a port", "http://photographer.localhost:5173", undefined, "http://parent.localhost:5173/parent/enroll/CODE"],
    ["one label under loopback, no port", "https://app.localhost", undefined, "https://parent.localhost/parent/enroll/CODE"],
    ["two labels under loopback", "http://a.b.localhost:1", undefined, "http://a.b.localhost:1/parent/enroll/CODE"],
    ["any other origin", "https://studio.example.com", undefined, "https://studio.example.com/parent/enroll/CODE"],
  ])("%s", (_name, origin, override, link) => {
    expect(enrollmentLink(parentBaseUrl(origin, override), "CODE")).toBe(link);
  });
});

describe("enrollment counts", () => {
  const enrollments: EnrollmentLike[] = [
    { students: [{ studentId: "a", photoConsent: true }, { studentId: "b", photoConsent: false }] },
    { students: [{ studentId: "a", photoConsent: true }] },
  ];

  it.each<[string, number | null, object]>([
    ["no roster total", null, { students: 3, consenting: 2, photoConsentText: "67%", roster: null }],
    ["a roster total of 0 with 3 students", 0, { roster: { registeredPercent: 300, unregistered: 0, allRegistered: true } }],
    ["a larger roster", 8, { roster: { registeredPercent: 38, unregistered: 5, allRegistered: false } }],
  ])("%s", (_name, total, expected) => {
    expect(enrollmentCounts(enrollments, total)).toMatchObject({ enrollments: 2, ...expected });
  });

  it("shows a dash for consent and no 'all registered' without students", () => {
    expect(enrollmentCounts([], 0)).toMatchObject({ photoConsentText: "—", roster: { registeredPercent: 0, unregistered: 0, allRegistered: false } });
  });

  it("writes the registration line from the labels", () => {
    const summaryLabels = {
      totalEnrollments: "Enrollments",
      totalStudents: "Students",
      photoConsent: "Consent",
      registered: "Registered",
      unregistered: "Unregistered",
      allRegistered: "Everyone is registered",
      enrollmentLinkLabel: "Link",
      copyLink: "Copy",
    };
    render(
      <ThemeProvider theme={lightTheme}>
        <EnrollmentSummary enrollments={enrollments} rosterTotal={8} enrollmentLink="x" labels={summaryLabels} />
      </ThemeProvider>,
    );
    expect(screen.getByTestId("enrollment-registration-line").textContent).toBe("Registered: 3 / 8 (Unregistered: 5)");
    expect(screen.getByText("38%")).toBeTruthy();
  });
});
