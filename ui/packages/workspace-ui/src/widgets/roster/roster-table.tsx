// The student roster: ordered, searchable, filtered by registration and paged.
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import Chip from "@mui/material/Chip";
import CircularProgress from "@mui/material/CircularProgress";
import IconButton from "@mui/material/IconButton";
import Table from "@mui/material/Table";
import TableBody from "@mui/material/TableBody";
import TableCell from "@mui/material/TableCell";
import TableHead from "@mui/material/TableHead";
import TablePagination from "@mui/material/TablePagination";
import TableRow from "@mui/material/TableRow";
import Typography from "@mui/material/Typography";
import { useId, useMemo, useState, type ReactNode } from "react";

import { FormTextField } from "../../fields/form-text-field";
import { ScrollRegion } from "../../frames/tiles";
import { ArrowDownTrayIcon } from "../../icons/icons";
import { visuallyHidden } from "../../theme/themes";
import { RosterRowActions, type RosterRowActionLabels } from "./roster-row-actions";
import {
  clampPage,
  filterStudents,
  rangeLabel,
  registrationOf,
  registrationsOf,
  sortStudents,
  type EnrollmentLike,
  type RosterFilter,
  type RosterStudentLike,
} from "./roster-view";

export const ROWS_PER_PAGE_OPTIONS = [10, 25, 50];

export interface RosterTableLabels {
  searchPlaceholder: string;
  filters: { all: string; registered: string; notRegistered: string };
  columns: { name: string; grade: string; classroom: string; studentNumber: string; status: string; actions: string };
  registered: string;
  notRegistered: string;
  photoConsent: string;
  directoryOptOut: string;
  emptyState: string;
  emptyStateFiltered: string;
  regionLabel: string;
  downloadUnenrolled: string;
  pagination: { of: string; rowsPerPage: string; previousPage: string; nextPage: string };
  rowActions: RosterRowActionLabels;
}

export interface RosterTableActions<T> {
  onEdit: (student: T) => void;
  onRemove: (student: T) => void;
  onSubmitDsr?: (student: T) => void;
}

export interface RosterTableProps<T extends RosterStudentLike> {
  students: readonly T[];
  enrollments: readonly EnrollmentLike[];
  isLoading?: boolean;
  description?: ReactNode;
  headerActions?: ReactNode;
  actions?: RosterTableActions<T>;
  onDownloadUnenrolled?: () => void;
  rowsPerPage?: number;
  labels: RosterTableLabels;
}

const FILTERS: RosterFilter[] = ["all", "registered", "not_registered"];

export function RosterTable<T extends RosterStudentLike>({
  students,
  enrollments,
  isLoading = false,
  description,
  headerActions,
  actions,
  onDownloadUnenrolled,
  rowsPerPage: initialRowsPerPage = 10,
  labels,
}: RosterTableProps<T>) {
  const [search, setSearch] = useState("");
  const [filter, setFilter] = useState<RosterFilter>("all");
  const [page, setPage] = useState(0);
  const [rowsPerPage, setRowsPerPage] = useState(initialRowsPerPage);
  const groupLabelId = useId();

  const registrations = useMemo(() => registrationsOf(enrollments), [enrollments]);
  const ordered = useMemo(() => sortStudents(students), [students]);
  const shown = useMemo(() => filterStudents(ordered, registrations, search, filter), [ordered, registrations, search, filter]);
  const currentPage = clampPage(page, shown.length, rowsPerPage);
  const pageRows = shown.slice(currentPage * rowsPerPage, (currentPage + 1) * rowsPerPage);

  if (isLoading) {
    return (
      <Box sx={{ display: "flex", justifyContent: "center", py: 4 }}>
        <CircularProgress />
      </Box>
    );
  }

  const filterLabel = (value: RosterFilter) =>
    value === "all" ? labels.filters.all : value === "registered" ? labels.filters.registered : labels.filters.notRegistered;

  return (
    <Box sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
      {description !== undefined && (
        <Typography variant="body2" color="text.secondary" component="div">
          {description}
        </Typography>
      )}
      <Box sx={{ display: "flex", flexWrap: "wrap", gap: 2, alignItems: "flex-end" }}>
        <Box sx={{ width: { xs: "100%", sm: 320 } }}>
          <FormTextField
            fullWidth
            type="search"
            placeholder={labels.searchPlaceholder}
            inputProps={{ "aria-label": labels.searchPlaceholder }}
            value={search}
            onChange={(event) => {
              setSearch(event.target.value);
              setPage(0);
            }}
          />
        </Box>
        {headerActions !== undefined && <Box sx={{ ml: "auto", display: "flex", gap: 1 }}>{headerActions}</Box>}
      </Box>
      <Box sx={{ display: "flex", alignItems: "center", gap: 1 }}>
        <span id={groupLabelId} style={visuallyHidden}>
          {labels.columns.status}
        </span>
        <Box role="group" aria-labelledby={groupLabelId} sx={{ display: "flex", gap: 1, flexWrap: "wrap" }}>
          {FILTERS.map((value) => (
            <Chip
              key={value}
              label={filterLabel(value)}
              color={filter === value ? "primary" : "default"}
              variant={filter === value ? "filled" : "outlined"}
              aria-pressed={filter === value}
              onClick={() => {
                setFilter(value);
                setPage(0);
              }}
            />
          ))}
        </Box>
        {onDownloadUnenrolled !== undefined && (
          <IconButton aria-label={labels.downloadUnenrolled} onClick={onDownloadUnenrolled} sx={{ ml: "auto" }}>
            <ArrowDownTrayIcon fontSize="small" />
          </IconButton>
        )}
      </Box>
      {shown.length === 0 ? (
        <Alert severity="info">{students.length === 0 ? labels.emptyState : labels.emptyStateFiltered}</Alert>
      ) : (
        <>
          <ScrollRegion label={labels.regionLabel}>
            <Table size="small">
              <TableHead>
                <TableRow>
                  <TableCell>{labels.columns.name}</TableCell>
                  <TableCell>{labels.columns.grade}</TableCell>
                  <TableCell>{labels.columns.classroom}</TableCell>
                  <TableCell>{labels.columns.studentNumber}</TableCell>
                  <TableCell>{labels.columns.status}</TableCell>
                  {actions !== undefined && (
                    <TableCell align="right">
                      <span style={visuallyHidden}>{labels.columns.actions}</span>
                    </TableCell>
                  )}
                </TableRow>
              </TableHead>
              <TableBody>
                {pageRows.map((student) => {
                  const registration = registrationOf(registrations, student.id);
                  return (
                    <TableRow key={student.id} hover>
                      <TableCell>{`${student.firstName} ${student.lastName}`}</TableCell>
                      <TableCell>{student.grade}</TableCell>
                      <TableCell>{student.classroom}</TableCell>
                      <TableCell>{student.studentNumber ?? ""}</TableCell>
                      <TableCell>
                        {registration.registered ? (
                          <Box sx={{ display: "flex", gap: 0.5, flexWrap: "wrap" }}>
                            <Chip size="small" color="success" label={labels.registered} />
                            {registration.photoConsent && <Chip size="small" variant="outlined" label={labels.photoConsent} />}
                            {registration.directoryOptOut && <Chip size="small" color="warning" label={labels.directoryOptOut} />}
                          </Box>
                        ) : (
                          <Typography variant="caption" color="text.secondary">
                            {labels.notRegistered}
                          </Typography>
                        )}
                      </TableCell>
                      {actions !== undefined && (
                        <TableCell align="right">
                          <RosterRowActions
                            student={student}
                            registered={registration.registered}
                            onEdit={actions.onEdit}
                            onRemove={actions.onRemove}
                            onSubmitDsr={actions.onSubmitDsr}
                            labels={labels.rowActions}
                          />
                        </TableCell>
                      )}
                    </TableRow>
                  );
                })}
              </TableBody>
            </Table>
          </ScrollRegion>
          <TablePagination
            component="div"
            count={shown.length}
            page={currentPage}
            rowsPerPage={rowsPerPage}
            rowsPerPageOptions={ROWS_PER_PAGE_OPTIONS}
            labelRowsPerPage={labels.pagination.rowsPerPage}
            getItemAriaLabel={(type) => (type === "previous" || type === "first" ? labels.pagination.previousPage : labels.pagination.nextPage)}
            labelDisplayedRows={({ from, to, count }) => rangeLabel(from, to, count, labels.pagination.of)}
            onPageChange={(_event, next) => setPage(next)}
            onRowsPerPageChange={(event) => {
              setRowsPerPage(Number(event.target.value));
              setPage(0);
            }}
          />
        </>
      )}
    </Box>
  );
}
