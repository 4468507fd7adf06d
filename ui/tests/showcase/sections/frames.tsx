import {
  AppButton,
  BreadcrumbCurrent,
  breadcrumbLinkProps,
  BreadcrumbSkeleton,
  Cog6ToothIcon,
  FormSection,
  InfoTip,
  PageBreadcrumbs,
  PageLayout,
  PencilIcon,
  ScrollRegion,
  SectionCard,
  SettingPanel,
  StatTile,
} from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import Link from "@mui/material/Link";
import Switch from "@mui/material/Switch";

export function FramesSection() {
  return (
    <Box component="section" aria-label="Frames" sx={{ mt: 3, display: "flex", flexDirection: "column", gap: 3 }}>
      <PageLayout
        breadcrumbs={
          <PageBreadcrumbs aria-label="Trail">
            <Link href="#schools" {...breadcrumbLinkProps}>
              Schools
            </Link>
            <BreadcrumbSkeleton />
          </PageBreadcrumbs>
        }
        actions={<AppButton variant="outlined">Export</AppButton>}
      >
        <SectionCard
          icon={<Cog6ToothIcon />}
          title="Business Information"
          description="Schools and parents see your studio name."
          action={
            <AppButton variant="outlined" size="small" startIcon={<PencilIcon />}>
              Edit
            </AppButton>
          }
        >
          <Box sx={{ display: "grid", gap: 2, gridTemplateColumns: "repeat(3, 1fr)" }}>
            <StatTile label="Photos" value="1,204" />
            <StatTile label="Students" value="311" />
            <StatTile label="Orders" value="$4,210.00" size="small" />
          </Box>
        </SectionCard>
      </PageLayout>
      <SettingPanel title="Usage data" description="Share logs that help improve the app." headerAction={<InfoTip label="About usage data" title="No names or paths are sent." />}>
        <Switch slotProps={{ input: { "aria-label": "Share usage data" } }} />
      </SettingPanel>
      <FormSection title="Appearance" description="Choose how Lumenfold looks.">
        <ScrollRegion label="Order lines" variant="outlined">
          <Box sx={{ width: 1600, p: 2 }}>A wide table of order lines that scrolls sideways.</Box>
        </ScrollRegion>
      </FormSection>
      <PageBreadcrumbs aria-label="Current page">
        <BreadcrumbCurrent label="Maple Elementary" />
      </PageBreadcrumbs>
    </Box>
  );
}
