// The fixed introduction the school sends to its families, shown read-only
// with the enrollment link marked where the service puts it.
import Box from "@mui/material/Box";
import { Fragment } from "react";

const LINK_TOKEN = "{{engagement.parentEnrollmentLink}}";

export function SchoolIntroText({ body, linkLabel }: { body: string; linkLabel: string }) {
  const parts = body.split(LINK_TOKEN);
  return (
    <Box
      data-testid="school-intro-body"
      sx={{ bgcolor: "action.hover", borderRadius: 1, p: 2, whiteSpace: "pre-wrap", typography: "body2" }}
    >
      {parts.map((part, index) => (
        <Fragment key={index}>
          {part}
          {index < parts.length - 1 && (
            <Box
              component="span"
              className="msg-variable"
              sx={{
                display: "inline-block",
                px: 0.75,
                borderRadius: 1,
                fontSize: "0.875em",
                fontWeight: 500,
                bgcolor: "primary.main",
                color: "primary.contrastText",
              }}
            >
              {linkLabel}
            </Box>
          )}
        </Fragment>
      ))}
    </Box>
  );
}
