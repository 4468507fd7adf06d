// One school of the list: badge, name, first contact, address and chip.
import Box from "@mui/material/Box";
import ButtonBase from "@mui/material/ButtonBase";
import IconButton from "@mui/material/IconButton";
import Typography from "@mui/material/Typography";
import { BuildingOfficeIcon, ChevronRightIcon, ClipboardDocumentIcon } from "@lumenfold/workspace-ui";
import type { Theme } from "@mui/material/styles";
import type { MouseEvent } from "react";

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

export interface SchoolRowProps {
  school: School;
  chip: AgreementChip | undefined;
  copyLabel: string;
  onOpen: (school: School) => void;
  onCopyEmail: (email: string) => void;
}

export function SchoolRow({ school, chip, copyLabel, onOpen, onCopyEmail }: SchoolRowProps) {
  const contact = school.contacts[0];
  const copy = (event: MouseEvent) => {
    event.stopPropagation();
    if (contact !== undefined) onCopyEmail(contact.email);
  };
  return (
    <Box
      data-testid="school-row"
      sx={{ display: "flex", alignItems: "center", gap: 2, p: 1.5, borderBottom: 1, borderColor: "divider" }}
    >
      <ButtonBase
        onClick={() => onOpen(school)}
        sx={{ display: "flex", alignItems: "center", gap: 2, flex: 1, minWidth: 0, justifyContent: "flex-start", textAlign: "left" }}
      >
        <Box
          aria-hidden
          sx={{
            width: 64,
            height: 64,
            flex: "none",
            borderRadius: 2,
            display: "grid",
            placeItems: "center",
            background: GRADIENTS[badgeGradientIndex(school.id)],
          }}
        >
          <BuildingOfficeIcon />
        </Box>
        <Box sx={{ minWidth: 0, flex: 1 }}>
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
        </Box>
      </ButtonBase>
      {contact !== undefined && (
        <IconButton size="small" aria-label={copyLabel} onClick={copy}>
          <ClipboardDocumentIcon />
        </IconButton>
      )}
      <AgreementChipView chip={chip} />
      <ChevronRightIcon aria-hidden />
    </Box>
  );
}
