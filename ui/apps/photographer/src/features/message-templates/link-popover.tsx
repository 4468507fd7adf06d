// The link field under the toolbar's link button.
import Box from "@mui/material/Box";
import Button from "@mui/material/Button";
import Popover from "@mui/material/Popover";
import TextField from "@mui/material/TextField";
import { useEffect, useRef, useState } from "react";

import { isAllowedLinkHref } from "./link-href";

export interface LinkPopoverLabels {
  url: string;
  urlName: string;
  urlPlaceholder: string;
  urlInvalid: string;
  remove: string;
  apply: string;
}

export function LinkPopover({
  anchor,
  labels,
  initialHref,
  inLink,
  onApply,
  onRemove,
  onClose,
}: {
  anchor: HTMLElement | null;
  labels: LinkPopoverLabels;
  initialHref: string;
  inLink: boolean;
  onApply: (href: string) => void;
  onRemove: () => void;
  onClose: () => void;
}) {
  const [href, setHref] = useState(initialHref);
  const [invalid, setInvalid] = useState(false);
  const input = useRef<HTMLInputElement | null>(null);

  useEffect(() => {
    const timer = setTimeout(() => input.current?.focus(), 100);
    return () => clearTimeout(timer);
  }, []);

  const apply = () => {
    // Only web and mail addresses become links; anything else stays unapplied.
    if (href.trim() !== "" && !isAllowedLinkHref(href)) {
      setInvalid(true);
      return;
    }
    onApply(href);
  };

  return (
    <Popover
      open={anchor !== null}
      anchorEl={anchor}
      onClose={onClose}
      anchorOrigin={{ vertical: "bottom", horizontal: "left" }}
      slotProps={{ paper: { sx: { width: 320, p: 2 } } }}
    >
      <TextField
        label={labels.url}
        size="small"
        fullWidth
        value={href}
        placeholder={labels.urlPlaceholder}
        error={invalid}
        helperText={invalid ? labels.urlInvalid : undefined}
        inputRef={input}
        slotProps={{ htmlInput: { "aria-label": labels.urlName } }}
        onChange={(event) => {
          setHref(event.target.value);
          setInvalid(false);
        }}
        onKeyDown={(event) => {
          if (event.key === "Enter") {
            event.preventDefault();
            apply();
          } else if (event.key === "Escape") {
            event.preventDefault();
            onClose();
          }
        }}
      />
      <Box sx={{ display: "flex", justifyContent: "flex-end", gap: 1, mt: 1.5 }}>
        {inLink && (
          <Button variant="outlined" color="error" size="small" onClick={onRemove}>
            {labels.remove}
          </Button>
        )}
        <Button variant="contained" size="small" onClick={apply}>
          {labels.apply}
        </Button>
      </Box>
    </Popover>
  );
}
