// The "more" menu of one roster row.
import Divider from "@mui/material/Divider";
import IconButton from "@mui/material/IconButton";
import ListItemIcon from "@mui/material/ListItemIcon";
import ListItemText from "@mui/material/ListItemText";
import Menu from "@mui/material/Menu";
import MenuItem from "@mui/material/MenuItem";
import { useState } from "react";

import { EllipsisVerticalIcon, LockClosedIcon, PencilIcon, TrashIcon } from "../../icons/icons";

export interface RosterRowActionLabels {
  open: string;
  edit: string;
  remove: string;
  submitDsr: string;
}

export interface RosterRowActionsProps<T> {
  student: T & { firstName: string; lastName: string };
  registered: boolean;
  onEdit: (student: T) => void;
  onRemove: (student: T) => void;
  onSubmitDsr?: (student: T) => void;
  labels: RosterRowActionLabels;
}

export function RosterRowActions<T>({ student, registered, onEdit, onRemove, onSubmitDsr, labels }: RosterRowActionsProps<T>) {
  const [anchor, setAnchor] = useState<HTMLElement | null>(null);
  // The menu closes before the action runs, so a dialog it opens gets the focus.
  const choose = (action: (student: T) => void) => () => {
    setAnchor(null);
    action(student);
  };
  return (
    <>
      <IconButton
        size="small"
        aria-label={`${labels.open}: ${student.firstName} ${student.lastName}`}
        aria-haspopup="menu"
        aria-expanded={anchor !== null}
        onClick={(event) => setAnchor(event.currentTarget)}
      >
        <EllipsisVerticalIcon fontSize="small" />
      </IconButton>
      <Menu
        anchorEl={anchor}
        open={anchor !== null}
        onClose={() => setAnchor(null)}
        anchorOrigin={{ vertical: "bottom", horizontal: "right" }}
        transformOrigin={{ vertical: "top", horizontal: "right" }}
      >
        <MenuItem onClick={choose(onEdit)}>
          <ListItemIcon>
            <PencilIcon fontSize="small" />
          </ListItemIcon>
          <ListItemText>{labels.edit}</ListItemText>
        </MenuItem>
        <MenuItem onClick={choose(onRemove)} sx={{ color: "error.main" }}>
          <ListItemIcon sx={{ color: "error.main" }}>
            <TrashIcon fontSize="small" />
          </ListItemIcon>
          <ListItemText>{labels.remove}</ListItemText>
        </MenuItem>
        {onSubmitDsr !== undefined && <Divider />}
        {onSubmitDsr !== undefined && (
          <MenuItem onClick={choose(onSubmitDsr)} disabled={!registered}>
            <ListItemIcon>
              <LockClosedIcon fontSize="small" />
            </ListItemIcon>
            <ListItemText>{labels.submitDsr}</ListItemText>
          </MenuItem>
        )}
      </Menu>
    </>
  );
}
