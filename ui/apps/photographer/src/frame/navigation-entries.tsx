import {
  AcademicCapIcon,
  BanknotesIcon,
  BookOpenIcon,
  CalendarDaysIcon,
  ChartBarIcon,
  Cog6ToothIcon,
  EnvelopeIcon,
  ShoppingCartIcon,
  UserIcon,
  type NavigationItem,
} from "@lumenfold/workspace-ui";
import type { TFunction } from "i18next";

interface Entry {
  key: string;
  labelKey: string;
  to: string;
  icon: NavigationItem["icon"];
  placement: "top" | "bottom";
}

const ENTRIES: readonly Entry[] = [
  { key: "scheduling", labelKey: "nav.scheduling", to: "/dashboard/scheduling", icon: <CalendarDaysIcon />, placement: "top" },
  { key: "schools", labelKey: "nav.schools", to: "/dashboard/schools", icon: <AcademicCapIcon />, placement: "top" },
  { key: "pricing", labelKey: "nav.pricing", to: "/dashboard/pricing", icon: <BanknotesIcon />, placement: "top" },
  { key: "orders", labelKey: "nav.orders", to: "/dashboard/orders", icon: <ShoppingCartIcon />, placement: "top" },
  { key: "earnings", labelKey: "nav.earnings", to: "/dashboard/earnings", icon: <ChartBarIcon />, placement: "top" },
  { key: "message-templates", labelKey: "nav.messageTemplates", to: "/dashboard/message-templates", icon: <EnvelopeIcon />, placement: "top" },
  { key: "app-settings", labelKey: "nav.appSettings", to: "/dashboard/settings", icon: <Cog6ToothIcon />, placement: "top" },
  { key: "help-guides", labelKey: "nav.helpGuides", to: "/dashboard/docs", icon: <BookOpenIcon />, placement: "bottom" },
  { key: "profile", labelKey: "nav.profile", to: "/dashboard/profile", icon: <UserIcon />, placement: "bottom" },
];

/** The sidebar's entries in order; message templates only while its flag is on. */
export function navigationEntries(t: TFunction<"common">, messageTemplatesOn: boolean): NavigationItem[] {
  return ENTRIES.filter((entry) => entry.key !== "message-templates" || messageTemplatesOn).map((entry) => ({
    key: entry.key,
    to: entry.to,
    label: t(entry.labelKey as "nav.scheduling"),
    icon: entry.icon,
    placement: entry.placement,
  }));
}

/** An entry is active on its own path and every path below it. */
export function isEntryActive(currentPath: string, entryPath: string): boolean {
  return currentPath === entryPath || currentPath.startsWith(`${entryPath}/`);
}
