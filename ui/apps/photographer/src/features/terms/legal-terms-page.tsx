import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";
import { useTranslation } from "react-i18next";

import { TermsOfServiceText } from "./terms-of-service-text";

export function LegalTermsPage() {
  const { t } = useTranslation("common");
  return (
    <Box component="main" data-testid="legal-terms-page" sx={{ maxWidth: 800, mx: "auto", px: 3, py: 5 }}>
      <Typography variant="h4" component="h1" gutterBottom>
        {t("auth.terms.title")}
      </Typography>
      <TermsOfServiceText headingLevel={2} />
    </Box>
  );
}
