// One school of the list: badge, name, first contact, address and chip.
import ButtonBase from "@mui/material/ButtonBase";
import IconButton from "@mui/material/IconButton";
import Typography from "@mui/material/Typography";
import { BuildingOfficeIcon, ChevronRightIcon, ClipboardDocumentIcon } from "@lumenfold/workspace-ui";
import { styled, type Theme } from "@mui/material/styles";
import { memo, type MouseEvent } from "react";

import { AgreementChipView } from "./agreement-chip";
import type { School } from "./school-record";
import { addressLine, badgeGradientIndex, type AgreementChip } from "./school-rules";

const GRADIENTS: ReadonlyArray<(theme: Theme) => string> = [
  (t) => `linear-gradient(135deg, ${t.palette.info.light}, ${t.palette.info.main})`,
  (t) => `linear-gradient(135deg, ${t.palette.warning.light}, ${t.palette.warning.main})`,
  (t) => `linear-gradient(135deg, ${t.palette.success.light}, ${t.palette.success.main})`,
  (t) => `linear-gradient(135deg, ${t.palette.error.light}, ${t.palette.error.main})`,
  (t) => `linear-gradient(135deg, ${t.palette.success.main}, ${t.palette.info.main})`,
  (t) => `linear-gradient(135deg, ${t.palette.background.paper}, ${t.palette.error.main})`,
];

// The row's styles are worked out once, not on each render: a list renders
// many rows on a keystroke.
const Row = styled("div")(({ theme }) => ({
  display: "flex",
  alignItems: "center",
  gap: theme.spacing(2),
  padding: theme.spacing(1.5),
  borderBottom: `1px solid ${theme.palette.divider}`,
  cursor: "pointer",
}));

const OpenButton = styled(ButtonBase)(({ theme }) => ({
  display: "flex",
  alignItems: "center",
  gap: theme.spacing(2),
  flex: 1,
  minWidth: 0,
  justifyContent: "flex-start",
  textAlign: "left",
}));

const Badge = styled("div")(({ theme }) => ({
  width: 64,
  height: 64,
  flex: "none",
  borderRadius: Number(theme.shape.borderRadius) * 2,
  display: "grid",
  placeItems: "center",
  ...Object.fromEntries(GRADIENTS.map((gradient, i) => [`&[data-gradient="${i}"]`, { background: gradient(theme) }])),
}));

const Texts = styled("div")({ minWidth: 0, flex: 1 });

export interface SchoolRowProps {
  school: School;
  chip: AgreementChip | undefined;
  /** Holds the list's keyboard position: only this row's controls are in the tab order. */
  active: boolean;
  copyLabel: string;
  onOpen: (school: School) => void;
  onCopyEmail: (email: string) => void;
}

/** Rendered again only when its own props change, so a keystroke re-renders the rows that change. */
export const SchoolRow = memo(function SchoolRow({ school, chip, active, copyLabel, onOpen, onCopyEmail }: SchoolRowProps) {
  const tabIndex = active ? 0 : -1;
  const contact = school.contacts[0];
  const copy = (event: MouseEvent) => {
    event.stopPropagation();
    if (contact !== undefined) onCopyEmail(contact.email);
  };
  // A click anywhere on the row opens the school (the chip and the chevron
  // too). The open button holds the row's focus and keyboard activation; its
  // click bubbles up to here, and the copy button stops its own.
  return (
    <Row data-testid="school-row" onClick={() => onOpen(school)}>
      <OpenButton data-row-focus tabIndex={tabIndex}>
        <Badge aria-hidden data-gradient={badgeGradientIndex(school.id)}>
          <BuildingOfficeIcon />
        </Badge>
        <Texts>
          <Typography variant="subtitle1" noWrap>
            {school.name}
          </Typography>
          {contact !== undefined && (
            <Typography variant="body2" color="text.secondary" noWrap>
              {`${contact.firstName} ${contact.lastName}`.trim()}
            </Typography>
          )}
          <Typography variant="body2" color="text.secondary" noWrap>
            {addressLine(school)}
          </Typography>
        </Texts>
      </OpenButton>
      {contact !== undefined && (
        <IconButton size="small" aria-label={copyLabel} tabIndex={tabIndex} onClick={copy}>
          <ClipboardDocumentIcon />
        </IconButton>
      )}
      <AgreementChipView chip={chip} />
      <ChevronRightIcon aria-hidden />
    </Row>
  );
});
