import Box from "@mui/material/Box";
import { MarkdownText } from "@lumenfold/workspace-ui";
import { useTranslation } from "react-i18next";

import { TERMS_MARKDOWN } from "./terms-text";

/** The terms document without its title, headings from the given level. */
export function TermsOfServiceText({ headingLevel }: { headingLevel: 2 | 3 }) {
  const { t } = useTranslation("common");
  return (
    <Box role="group" aria-label={t("auth.terms.textLabel")}>
      <MarkdownText markdown={TERMS_MARKDOWN} skipLeadingTitle minHeadingLevel={headingLevel} />
    </Box>
  );
}
