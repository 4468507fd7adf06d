import {
  CalendarView,
  DateRangeTile,
  DpaInactiveCallout,
  DpaPendingCallout,
  DpaSignedCallout,
  EngagementOverviewCard,
  PictureDaysCard,
  type DpaLike,
} from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Typography from "@mui/material/Typography";
import { useState } from "react";

const zone = "America/Chicago";
const PICTURE_DAYS = [
  // Listed out of order, and in two offsets: the tiles still run in time order.
  { id: "p2", start: "2026-09-15T09:00:00-05:00", end: "2026-09-15T15:00:00-05:00", timezone: zone },
  { id: "p1", start: "2026-09-15T13:30:00Z", end: "2026-09-15T20:00:00Z", timezone: zone },
];
const MAKEUP_DAYS = [{ id: "m1", start: "2026-10-02T03:00:00Z", end: "2026-10-02T15:00:00Z", timezone: zone }];

const timelineLabels = {
  roster_pending: "Roster pending",
  enrollment_open: "Enrollment open",
  photo_day: "Photo day",
  processing: "Processing",
  delivering: "Delivering",
  complete: "Complete",
};
const dayLabels = { title: "Picture days", empty: "No picture days yet", pictureDay: "Picture day", makeup: "Make-up" };

const term = { startsAt: "2026-01-01T00:00:00Z", expiresAt: "2027-01-01T00:00:00Z" };
const signed: DpaLike = { status: "signed", term, updatedAt: "2026-01-02T00:00:00Z", pdfSignedS3Key: "dpa/signed.pdf" };
const pending: DpaLike = {
  status: "pending_signature",
  term,
  updatedAt: "2026-01-02T00:00:00Z",
  signingInvites: [
    { contactEmail: "pat@school.example", contactFirstName: "Pat", contactLastName: "Reyes" },
    { contactEmail: "office@school.example", contactFirstName: " " },
  ],
};
const superseded: DpaLike = { status: "superseded", term, updatedAt: "2026-05-20T12:00:00Z", pdfSignedS3Key: "dpa/old.pdf" };
const neverSigned: DpaLike = { status: "term_expired", term: { startsAt: "2025-01-01T00:00:00Z", expiresAt: "2025-12-31T00:00:00Z" }, updatedAt: "2025-01-01T00:00:00Z" };

export function EngagementWidgetSection() {
  const [calendar, setCalendar] = useState(false);
  return (
    <Box component="section" aria-labelledby="w-engagement" sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
      <Typography id="w-engagement" variant="h2">
        Engagement overview
      </Typography>
      <EngagementOverviewCard
        schoolName="Maple Grove Elementary"
        headerRight={<Button variant="outlined">Edit engagement</Button>}
        status="enrollment_open"
        timelineLabels={timelineLabels}
        pictureDayDates={PICTURE_DAYS}
        makeupDates={MAKEUP_DAYS}
        locale="en-US"
        pictureDayLabels={dayLabels}
        pictureDayStatus={{ kind: "awaiting", label: "Awaiting school confirmation" }}
        actions={<Button variant="contained">Open gallery</Button>}
      />
      <PictureDaysCard pictureDayDates={[]} locale="en-US" labels={dayLabels} status={{ kind: "confirmed", label: "Confirmed" }} />
      <Box sx={{ display: "flex", gap: 1 }}>
        <DateRangeTile range={PICTURE_DAYS[1]!} kind="pictureDay" kindLabel="Picture day" locale="en-US" size="compact" />
        <DateRangeTile range={MAKEUP_DAYS[0]!} kind="makeup" kindLabel="Make-up" locale="en-US" size="compact" />
      </Box>
      <Typography variant="h3" component="h3">
        Agreements
      </Typography>
      <DpaSignedCallout dpa={signed} locale="en-US" labels={{ badge: "Signed", validUntil: (d) => `Valid until ${d}` }} actions={<Button size="small">View signed DPA</Button>} />
      <DpaPendingCallout
        dpa={pending}
        labels={{ badge: "Pending signature", description: "Awaiting school signature", invitedSigners: "Invited signers" }}
        actions={<Button size="small">Resend reminder</Button>}
      />
      <DpaInactiveCallout dpa={superseded} locale="en-US" labels={{ badge: "Superseded", inactiveOn: (d) => `Inactive on ${d}` }} actions={<Button size="small">View old DPA</Button>} />
      <Box data-testid="unsigned-inactive">
        <DpaInactiveCallout dpa={neverSigned} locale="en-US" labels={{ badge: "Expired", inactiveOn: (d) => `Inactive on ${d}` }} actions={<Button size="small">View expired DPA</Button>} />
      </Box>
      <Typography variant="h3" component="h3">
        Calendar
      </Typography>
      {calendar ? (
        <CalendarView height={320} loadingLabel="Loading the schedule" />
      ) : (
        <Box>
          <Button variant="outlined" onClick={() => setCalendar(true)}>
            Show calendar
          </Button>
        </Box>
      )}
    </Box>
  );
}
