import { EnrollmentPanel, RosterTable, type EnrollmentLike, type RosterStudentLike } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Typography from "@mui/material/Typography";
import { useState } from "react";

const FIRST = ["Ava", "Ben", "Cleo", "Dev", "Elif", "Finn", "Gia", "Hugo", "Iris", "Jon", "Kai", "Lena", "Milo", "Nia"];
const GRADES = ["K", "1", "2", "10"];
const STUDENTS: RosterStudentLike[] = FIRST.map((firstName, i) => ({
  id: `st-${i}`,
  firstName,
  lastName: `Lastname${String.fromCharCode(65 + ((i * 5) % 14))}`,
  grade: GRADES[i % 4]!,
  classroom: `Room ${(i % 3) + 1}`,
  studentNumber: i % 2 === 0 ? `S-${100 + i}` : undefined,
}));
const ENROLLMENTS: EnrollmentLike[] = [
  { students: [{ studentId: "st-0", photoConsent: true }, { studentId: "st-1", photoConsent: false, directoryInfoOptOut: true }] },
  { students: [{ studentId: "st-2", photoConsent: true }] },
];

const rosterLabels = {
  searchPlaceholder: "Search students",
  filters: { all: "All", registered: "Registered", notRegistered: "Not registered" },
  columns: { name: "Name", grade: "Grade", classroom: "Classroom", studentNumber: "Student number", status: "Status", actions: "Actions" },
  registered: "Registered",
  notRegistered: "Not registered",
  photoConsent: "Photo consent",
  directoryOptOut: "Directory opt-out",
  emptyState: "No students on the roster yet.",
  emptyStateFiltered: "No students match your search.",
  regionLabel: "Roster",
  downloadUnenrolled: "Download unenrolled students",
  pagination: { of: "of", rowsPerPage: "Rows per page", previousPage: "Previous page", nextPage: "Next page" },
  rowActions: { open: "Student actions", edit: "Edit student", remove: "Remove student", submitDsr: "Submit data request" },
};

const panelLabels = {
  title: "Enrollment",
  description: "Share this link with parents so they can enroll their children.",
  linkCopiedToast: "Enrollment link copied",
  totalEnrollments: "Enrollments",
  totalStudents: "Students enrolled",
  photoConsent: "Photo consent",
  registered: "Registered",
  unregistered: "Unregistered",
  allRegistered: "Every student is registered",
  enrollmentLinkLabel: "Parent enrollment link",
  copyLink: "Copy link",
};

export function RosterWidgetSection() {
  const [last, setLast] = useState("");
  const [students, setStudents] = useState(STUDENTS);
  return (
    <Box component="section" aria-labelledby="w-roster" sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
      <Typography id="w-roster" variant="h2">
        Roster
      </Typography>
      <RosterTable
        students={students}
        enrollments={ENROLLMENTS}
        description="Students on this engagement's roster."
        headerActions={<Button onClick={() => setStudents(students.slice(0, 3))}>Shrink roster</Button>}
        actions={{
          onEdit: (s) => setLast(`edit ${s.id}`),
          onRemove: (s) => setLast(`remove ${s.id}`),
          onSubmitDsr: (s) => setLast(`dsr ${s.id}`),
        }}
        onDownloadUnenrolled={() => setLast("download")}
        rowsPerPage={10}
        labels={rosterLabels}
      />
      <p data-testid="roster-last">{last}</p>
      <EnrollmentPanel
        enrollmentCode="8f2c9a4e-1b7d-4c3a-9e5f-2d6b8a1c0e47"
        enrollments={ENROLLMENTS}
        rosterTotal={students.length}
        currentOrigin="http://localhost:5173"
        labels={panelLabels}
      >
        <Typography variant="body2">Reminders go out every Monday.</Typography>
      </EnrollmentPanel>
    </Box>
  );
}
