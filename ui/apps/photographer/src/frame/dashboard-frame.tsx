// The signed-in workspace: the profile gate, then the sidebar and the main
// area around the current screen. It stays mounted while the photographer
// moves between screens.
import { CameraLogo, NavigationDrawer } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import { Link, Navigate, Outlet, useRouterState } from "@tanstack/react-router";
import { useMemo } from "react";
import { useTranslation } from "react-i18next";

import { useEnvironmentBadgeBand } from "../components/environment-badge";
import { useFlag } from "../features/analytics/feature-flags";
import { useProfile } from "../features/profile/use-profile";
import { UpdateBanner } from "../features/update/update-banner";
import { BrandLoading } from "../routing/route-screens";
import { isEntryActive, navigationEntries } from "./navigation-entries";
import { onboardingGate } from "./onboarding-gate";
import { GlobalPublishStatusPlace, PublishProviderSlot, usePublishActivity } from "./publish-slot";
import { useSidebarCollapsed } from "./sidebar-state";

export function DashboardFrame() {
  const profile = useProfile();
  const gate = onboardingGate(profile);
  if (gate === "loading") return <BrandLoading />;
  if (gate === "onboarding") return <Navigate to="/onboarding" replace />;
  return (
    <PublishProviderSlot>
      <Workspace />
    </PublishProviderSlot>
  );
}

function Workspace() {
  const { t } = useTranslation(["common", "shared"]);
  const messageTemplatesOn = useFlag("message-templates-view");
  const [collapsed, setCollapsed] = useSidebarCollapsed();
  const pathname = useRouterState({ select: (state) => state.location.pathname });
  const items = useMemo(() => navigationEntries(t, messageTemplatesOn), [t, messageTemplatesOn]);
  // A running publish holds the update's restart back until it settles.
  const { isPublishing } = usePublishActivity();
  const badgeBand = useEnvironmentBadgeBand();
  return (
    <Box sx={{ display: "flex", flexDirection: "column", height: "100vh" }}>
      <UpdateBanner canInterrupt={!isPublishing} />
      <GlobalPublishStatusPlace />
      <Box sx={{ display: "flex", flex: 1, minHeight: 0, flexDirection: { xs: "column", md: "row" } }}>
        <NavigationDrawer
          title={t("common:app.name")}
          logo={<CameraLogo variant="static" framed={false} size={collapsed ? 36 : 32} />}
          items={items}
          isActive={(to) => isEntryActive(pathname, to)}
          LinkComponent={Link}
          collapsed={collapsed}
          onCollapsedChange={setCollapsed}
          collapseLabel={t("common:nav.collapseSidebar")}
          expandLabel={t("common:nav.expandSidebar")}
          mobileNav={{
            openLabel: t("shared:mobileNav.open"),
            closeLabel: t("shared:mobileNav.close"),
            menuLabel: t("shared:mobileNav.menu"),
            locationKey: pathname,
          }}
        />
        {/* The scrolling area ends above the environment badge's band. */}
        <Box component="main" sx={{ flex: 1, minWidth: 0, overflow: "auto", p: 3, mb: `${badgeBand}px` }}>
          <Outlet />
        </Box>
      </Box>
    </Box>
  );
}
