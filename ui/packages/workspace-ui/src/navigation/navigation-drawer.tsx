// The workspace's side navigation: a permanent drawer that can collapse to
// its icons (and open over the content while hovered), or, on narrow
// windows, a top bar whose menu button opens the drawer as a modal dialog.
import AppBar from "@mui/material/AppBar";
import Badge from "@mui/material/Badge";
import Box from "@mui/material/Box";
import Drawer from "@mui/material/Drawer";
import IconButton from "@mui/material/IconButton";
import List from "@mui/material/List";
import ListItem from "@mui/material/ListItem";
import ListItemButton from "@mui/material/ListItemButton";
import ListItemIcon from "@mui/material/ListItemIcon";
import ListItemText from "@mui/material/ListItemText";
import { useTheme } from "@mui/material/styles";
import Toolbar from "@mui/material/Toolbar";
import Tooltip from "@mui/material/Tooltip";
import Typography from "@mui/material/Typography";
import useMediaQuery from "@mui/material/useMediaQuery";
import { useEffect, useState, type ElementType, type ReactNode } from "react";

import { Bars3Icon, SidePanelCollapseIcon, SidePanelExpandIcon, XMarkIcon } from "../icons/icons";

export interface NavigationItem {
  key: string;
  to: string;
  label: string;
  icon: ReactNode;
  placement?: "top" | "bottom";
  badgeCount?: number;
  badgeAriaLabel?: string;
}

export interface MobileNavOptions {
  openLabel: string;
  closeLabel: string;
  menuLabel: string;
  /** Changes with the location; a change closes the open drawer. */
  locationKey: string;
}

export interface NavigationDrawerProps {
  title: ReactNode;
  subtitle?: ReactNode;
  logo?: ReactNode;
  items: NavigationItem[];
  footer?: ReactNode;
  isActive: (to: string) => boolean;
  LinkComponent: ElementType;
  ariaLabel?: string;
  width?: number;
  collapsedWidth?: number;
  collapsed?: boolean;
  onCollapsedChange?: (collapsed: boolean) => void;
  collapseLabel?: string;
  expandLabel?: string;
  mobileNav?: MobileNavOptions;
}

const hasBadge = (item: NavigationItem) => (item.badgeCount ?? 0) > 0;

export function NavigationDrawer(props: NavigationDrawerProps) {
  const theme = useTheme();
  const belowMd = useMediaQuery(theme.breakpoints.down("md"));
  return belowMd && props.mobileNav !== undefined ? <NarrowNavigation {...props} mobileNav={props.mobileNav} /> : <WideNavigation {...props} />;
}

function NarrowNavigation(props: NavigationDrawerProps & { mobileNav: MobileNavOptions }) {
  const { title, subtitle, logo, items, mobileNav, width = 240 } = props;
  const [open, setOpen] = useState(false);
  useEffect(() => setOpen(false), [mobileNav.locationKey]);
  const badgeTotal = items.reduce((sum, item) => sum + (hasBadge(item) ? item.badgeCount! : 0), 0);
  const menuButtonLabel = [mobileNav.openLabel, ...items.filter(hasBadge).map((item) => item.badgeAriaLabel ?? "")].filter((t) => t !== "").join(", ");
  return (
    <>
      <AppBar position="static" component="header" color="default" elevation={0} sx={{ bgcolor: "background.paper", borderBottom: 1, borderColor: "divider" }}>
        <Toolbar sx={{ gap: 1.5 }}>
          <IconButton edge="start" aria-label={menuButtonLabel} aria-haspopup="dialog" aria-expanded={open} onClick={() => setOpen(true)}>
            <Badge color="error" badgeContent={badgeTotal > 0 ? badgeTotal : undefined}>
              <Bars3Icon disableTessel />
            </Badge>
          </IconButton>
          {logo}
          <Box sx={{ minWidth: 0 }}>
            <Typography variant="h6" noWrap>
              {title}
            </Typography>
            {subtitle !== undefined && (
              <Typography variant="caption" color="text.secondary" noWrap component="div">
                {subtitle}
              </Typography>
            )}
          </Box>
        </Toolbar>
      </AppBar>
      <Drawer
        variant="temporary"
        anchor="left"
        open={open}
        onClose={() => setOpen(false)}
        slotProps={{ paper: { role: "dialog", "aria-modal": true, "aria-label": mobileNav.menuLabel, sx: { width } } as object }}
      >
        <DrawerBody {...props} expanded collapsible={false} onChoose={() => setOpen(false)} onClose={() => setOpen(false)} closeLabel={mobileNav.closeLabel} />
      </Drawer>
    </>
  );
}

function WideNavigation(props: NavigationDrawerProps) {
  const theme = useTheme();
  const { width = 240, collapsedWidth = 64, collapsed = false, onCollapsedChange } = props;
  const collapsible = onCollapsedChange !== undefined;
  const [hovered, setHovered] = useState(false);
  const [suppressed, setSuppressed] = useState(false);
  const hoverExpanded = collapsed && collapsible && hovered && !suppressed;
  const expanded = !collapsed || hoverExpanded;
  const layoutWidth = collapsed ? collapsedWidth : width;
  const duration = theme.transitions.duration.shorter;
  return (
    <Drawer
      variant="permanent"
      anchor="left"
      data-collapsed={collapsed}
      sx={{ width: layoutWidth, flexShrink: 0, transition: theme.transitions.create("width", { duration }), position: "relative", height: "100%" }}
      slotProps={{
        paper: {
          onMouseEnter: () => setHovered(true),
          onMouseLeave: () => {
            setHovered(false);
            setSuppressed(false);
          },
          sx: {
            position: hoverExpanded ? "absolute" : "relative",
            height: "100%",
            overflowX: "hidden",
            width: expanded ? width : collapsedWidth,
            transition: theme.transitions.create("width", { duration }),
            ...(hoverExpanded ? { zIndex: theme.zIndex.drawer + 1, boxShadow: theme.shadows[6] } : {}),
          },
        } as object,
      }}
    >
      <DrawerBody
        {...props}
        expanded={expanded}
        collapsible={collapsible}
        onChoose={() => {
          if (hoverExpanded) setSuppressed(true);
        }}
        onToggle={() => {
          // Folding the drawer under the pointer must not open it again at once;
          // folded by keyboard with the pointer elsewhere, nothing is held back.
          if (!collapsed && hovered) setSuppressed(true);
          onCollapsedChange?.(!collapsed);
        }}
      />
    </Drawer>
  );
}

interface DrawerBodyProps extends NavigationDrawerProps {
  expanded: boolean;
  collapsible: boolean;
  onChoose: () => void;
  onToggle?: () => void;
  onClose?: () => void;
  closeLabel?: string;
}

function DrawerBody({
  title,
  subtitle,
  logo,
  items,
  footer,
  isActive,
  LinkComponent,
  ariaLabel,
  collapsed = false,
  collapseLabel,
  expandLabel,
  expanded,
  collapsible,
  onChoose,
  onToggle,
  onClose,
  closeLabel,
}: DrawerBodyProps) {
  const toggleLabel = collapsed ? expandLabel : collapseLabel;
  const navLabel = ariaLabel ?? (typeof title === "string" ? title : undefined);
  const renderItem = (item: NavigationItem) => {
    const icon = (
      <ListItemIcon sx={{ minWidth: 0, mr: expanded ? 2 : 0, justifyContent: "center", color: "inherit" }}>
        <Badge color="error" badgeContent={hasBadge(item) ? item.badgeCount : undefined}>
          {item.icon}
        </Badge>
      </ListItemIcon>
    );
    const button = (
      <ListItemButton
        component={LinkComponent}
        to={item.to}
        selected={isActive(item.to)}
        aria-label={expanded ? undefined : item.label}
        onClick={onChoose}
        sx={{ minHeight: 48, height: 48, px: 2.5, justifyContent: expanded ? "flex-start" : "center" }}
      >
        {icon}
        {expanded && <ListItemText primary={item.label} slotProps={{ primary: { noWrap: true } }} />}
      </ListItemButton>
    );
    return (
      <ListItem key={item.key} disablePadding>
        {expanded ? (
          button
        ) : (
          <Tooltip title={item.label} placement="right">
            {button}
          </Tooltip>
        )}
      </ListItem>
    );
  };
  const top = items.filter((item) => (item.placement ?? "top") === "top");
  const bottom = items.filter((item) => item.placement === "bottom");
  return (
    <Box sx={{ display: "flex", flexDirection: "column", height: "100%" }}>
      <Box
        sx={{
          display: "flex",
          flexDirection: expanded ? "row" : "column",
          alignItems: "center",
          justifyContent: expanded ? "flex-start" : "center",
          gap: 1,
          p: 1.5,
          minHeight: 64,
        }}
      >
        {logo}
        {expanded && (
          <Box sx={{ minWidth: 0, flex: 1 }}>
            <Typography variant="h6" noWrap>
              {title}
            </Typography>
            {subtitle !== undefined && (
              <Typography variant="caption" color="text.secondary" noWrap component="div">
                {subtitle}
              </Typography>
            )}
          </Box>
        )}
        {collapsible && onToggle !== undefined && (
          <Tooltip title={toggleLabel ?? ""} placement="right">
            <IconButton size="small" aria-label={toggleLabel} aria-expanded={!collapsed} onClick={onToggle}>
              {collapsed ? <SidePanelExpandIcon fontSize="small" /> : <SidePanelCollapseIcon fontSize="small" />}
            </IconButton>
          </Tooltip>
        )}
        {onClose !== undefined && (
          <IconButton size="small" aria-label={closeLabel} onClick={onClose} sx={{ ml: "auto" }}>
            <XMarkIcon fontSize="small" />
          </IconButton>
        )}
      </Box>
      <Box component="nav" aria-label={navLabel}>
        <List disablePadding>{top.map(renderItem)}</List>
      </Box>
      <Box sx={{ mt: "auto" }}>
        {bottom.length > 0 && <List disablePadding>{bottom.map(renderItem)}</List>}
        {footer !== undefined && <Box sx={{ p: expanded ? 2 : 1 }}>{footer}</Box>}
      </Box>
    </Box>
  );
}
