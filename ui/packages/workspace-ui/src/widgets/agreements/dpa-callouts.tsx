// The callouts of a school's data processing agreements: the active one,
// one awaiting signatures, and one no longer in force.
import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";
import type { ReactNode } from "react";

import { formatShortDate } from "../../helpers/dates";
import { CheckCircleIcon, ExclamationCircleIcon, XCircleIcon } from "../../icons/icons";
import { StatusCallout } from "./status-callout";

export interface DpaInviteLike {
  contactEmail: string;
  contactFirstName: string;
  contactLastName?: string;
}

export interface DpaLike {
  status: string;
  term: { startsAt: string; expiresAt: string };
  signingInvites?: readonly DpaInviteLike[];
  pdfSignedS3Key?: string;
  updatedAt: string;
}

/** First name plus a non-empty last name, trimmed; the e-mail address when that leaves nothing. */
export function inviteeName(invite: DpaInviteLike): string {
  const last = invite.contactLastName ?? "";
  const name = (last === "" ? invite.contactFirstName : `${invite.contactFirstName} ${last}`).trim();
  return name === "" ? invite.contactEmail : name;
}

/** The day an agreement stopped covering the school: its replacement's time, else the end of its term. */
export function inactiveSince(dpa: DpaLike): string {
  return dpa.status === "superseded" ? dpa.updatedAt : dpa.term.expiresAt;
}

export interface DpaSignedCalloutProps {
  dpa: DpaLike;
  locale: string;
  labels: { badge: string; validUntil: (date: string) => string };
  actions?: ReactNode;
}

export function DpaSignedCallout({ dpa, locale, labels, actions }: DpaSignedCalloutProps) {
  return (
    <StatusCallout
      tone="success"
      icon={<CheckCircleIcon />}
      title={labels.badge}
      aside={labels.validUntil(formatShortDate(dpa.term.expiresAt, locale))}
      actions={actions}
    />
  );
}

export interface DpaPendingCalloutProps {
  dpa: DpaLike;
  labels: { badge: string; description: string; invitedSigners: string };
  actions?: ReactNode;
}

export function DpaPendingCallout({ dpa, labels, actions }: DpaPendingCalloutProps) {
  const invites = dpa.signingInvites ?? [];
  return (
    <StatusCallout tone="warning" icon={<ExclamationCircleIcon />} title={labels.badge} align="top" actions={actions}>
      <Typography variant="caption" color="text.secondary" component="p">
        {labels.description}
      </Typography>
      {invites.length > 0 && (
        <Box sx={{ mt: 1 }}>
          <Typography variant="caption" color="text.secondary" component="p">
            {labels.invitedSigners}
          </Typography>
          <Box component="ul" sx={{ m: 0, pl: 2.5 }}>
            {invites.map((invite, index) => (
              <Typography key={`${index}-${invite.contactEmail}`} component="li" variant="body2">
                {inviteeName(invite)}
              </Typography>
            ))}
          </Box>
        </Box>
      )}
    </StatusCallout>
  );
}

export interface DpaInactiveCalloutProps {
  dpa: DpaLike;
  locale: string;
  labels: { badge: string; inactiveOn: (date: string) => string };
  actions?: ReactNode;
}

export function DpaInactiveCallout({ dpa, locale, labels, actions }: DpaInactiveCalloutProps) {
  const signedDocument = dpa.pdfSignedS3Key !== undefined && dpa.pdfSignedS3Key !== "";
  return (
    <StatusCallout
      tone="neutral"
      icon={<XCircleIcon />}
      title={labels.badge}
      aside={<Box component="span" sx={{ fontStyle: "italic" }}>{labels.inactiveOn(formatShortDate(inactiveSince(dpa), locale))}</Box>}
      actions={signedDocument ? actions : undefined}
    />
  );
}
