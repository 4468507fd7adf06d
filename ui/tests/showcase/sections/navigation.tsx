import { BanknotesIcon, CalendarDaysIcon, CameraLogo, Cog6ToothIcon, NavigationDrawer, PhotoIcon, type NavigationItem } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import Typography from "@mui/material/Typography";
import { forwardRef, useState, useSyncExternalStore, type AnchorHTMLAttributes } from "react";

const subscribe = (notify: () => void) => {
  window.addEventListener("hashchange", notify);
  return () => window.removeEventListener("hashchange", notify);
};
const useLocation = () => useSyncExternalStore(subscribe, () => location.hash.slice(1) || "/scheduling");

const HashLink = forwardRef<HTMLAnchorElement, AnchorHTMLAttributes<HTMLAnchorElement> & { to: string }>(function HashLink({ to, ...rest }, ref) {
  // The toolkit's button also hands the target on as "href": the hash wins.
  return <a ref={ref} {...rest} href={`#${to}`} />;
});

const ITEMS: NavigationItem[] = [
  { key: "scheduling", to: "/scheduling", label: "Scheduling", icon: <CalendarDaysIcon /> },
  { key: "galleries", to: "/galleries", label: "Galleries", icon: <PhotoIcon />, badgeCount: 2, badgeAriaLabel: "2 galleries need attention" },
  { key: "earnings", to: "/earnings", label: "Earnings", icon: <BanknotesIcon /> },
  { key: "settings", to: "/settings", label: "Settings", icon: <Cog6ToothIcon />, placement: "bottom" },
];

export function NavigationSection({ withMobileNav }: { withMobileNav: boolean }) {
  const where = useLocation();
  const [collapsed, setCollapsed] = useState(false);
  return (
    <Box component="section" aria-label="Navigation" sx={{ display: { xs: "block", md: "flex" }, height: 420, mt: 3, border: 1, borderColor: "divider" }}>
      <NavigationDrawer
        title="Lumenfold"
        subtitle="Photographer"
        logo={<CameraLogo size={32} />}
        items={ITEMS}
        footer={<Typography variant="caption">v0.13.0</Typography>}
        isActive={(to) => to === where}
        LinkComponent={HashLink}
        ariaLabel="Workspace"
        collapsed={collapsed}
        onCollapsedChange={setCollapsed}
        collapseLabel="Collapse sidebar"
        expandLabel="Expand sidebar"
        mobileNav={withMobileNav ? { openLabel: "Open navigation menu", closeLabel: "Close navigation menu", menuLabel: "Navigation menu", locationKey: where } : undefined}
      />
      <Box sx={{ p: 3, flex: 1 }} data-testid="nav-content">
        <Typography data-testid="location">{where}</Typography>
      </Box>
    </Box>
  );
}
