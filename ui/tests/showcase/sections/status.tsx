import {
  AcademicCapIcon,
  CameraLogo,
  ErrorBoundary,
  ExclamationTriangleIcon,
  HomeIcon,
  LoadingDots,
  MarkdownText,
  MessagePage,
  QueryState,
  SpinningCameraLogo,
  TrashIcon,
} from "@lumenfold/workspace-ui";
import Alert from "@mui/material/Alert";
import Box from "@mui/material/Box";
import { useState } from "react";

const TERMS = `---
title: Terms
---
# Terms of Service
## 1. Agreement
You agree to **these terms, _all_ of them**. See [the guide](/dashboard/docs) or [our site](https://example.com).
- Keep photos safe
- Use \`tos-2026-05\`
---
[Not a link](javascript:alert(1))`;

function Broken(): never {
  throw new Error("showcase render failure");
}

export function StatusSection() {
  const [broken, setBroken] = useState(false);
  const [reloads, setReloads] = useState(0);
  return (
    <Box component="section" aria-label="Status" sx={{ mt: 3, display: "flex", flexDirection: "column", gap: 2 }}>
      <Box sx={{ display: "flex", gap: 2, alignItems: "center" }}>
        <CameraLogo title="Lumenfold" size={64} />
        <SpinningCameraLogo size={64} />
        <LoadingDots text="Syncing" />
        <HomeIcon color="primary" />
        <AcademicCapIcon />
        <TrashIcon color="error" />
        <ExclamationTriangleIcon color="warning" disableTessel />
      </Box>
      <QueryState isLoading isError={false} data={undefined} loadingLabel="Loading orders" errorContent="">
        {() => null}
      </QueryState>
      <QueryState isLoading={false} isError data={undefined} loadingLabel="" errorTitle="Orders" errorContent="Couldn't load orders." errorReference="Reference ID: req-42">
        {() => null}
      </QueryState>
      <Alert severity="info">Picture day is tomorrow.</Alert>
      <Alert severity="warning" variant="filled">
        Storage is nearly full.
      </Alert>
      <MessagePage title="Page not found" body="We couldn't find what you're looking for." ctaLabel="Go to scheduling" onGoHome={() => {}} />
      <Box aria-label="Terms" role="group">
        <MarkdownText markdown={TERMS} minHeadingLevel={2} skipLeadingTitle />
      </Box>
      <ErrorBoundary title="Something went wrong" body="Please reload the page." ctaLabel="Reload" referenceLabel="Reference ID: crash-1" onReload={() => setReloads((n) => n + 1)}>
        <button type="button" onClick={() => setBroken(true)}>
          Break this part
        </button>
        {broken && <Broken />}
      </ErrorBoundary>
      <p data-testid="reloads">{`Reloads: ${reloads}`}</p>
    </Box>
  );
}
