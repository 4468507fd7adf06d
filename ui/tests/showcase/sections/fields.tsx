import { FormSelect, FormTextField, MoneyField, PercentField, WebsiteField } from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import Chip from "@mui/material/Chip";
import MenuItem from "@mui/material/MenuItem";
import Switch from "@mui/material/Switch";
import Tab from "@mui/material/Tab";
import Tabs from "@mui/material/Tabs";
import { useState } from "react";

export function FieldsSection() {
  const [name, setName] = useState("");
  const [price, setPrice] = useState("");
  const [percent, setPercent] = useState("");
  const [website, setWebsite] = useState("");
  const [zone, setZone] = useState("America/New_York");
  const [tab, setTab] = useState(0);
  return (
    <Box component="section" aria-label="Fields" sx={{ display: "grid", gap: 2, gridTemplateColumns: { xs: "1fr", sm: "1fr 1fr" }, mt: 3 }}>
      <FormTextField
        id="legal-name"
        label="Legal business name"
        required
        value={name}
        onChange={(e) => setName(e.target.value)}
        helperText="Your registered legal entity."
        tooltipText="It appears on every agreement."
      />
      <FormTextField id="disabled-field" label="Studio code" disabled value="LF-204" helperText="Set by the service." />
      <FormTextField id="error-field" label="Phone" error value="12" helperText="Enter a valid US phone number." onChange={() => {}} />
      <FormSelect id="zone" label="Timezone" value={zone} onChange={(e) => setZone(String(e.target.value))} helperText="Times on the calendar follow it.">
        <MenuItem value="America/New_York">America/New_York</MenuItem>
        <MenuItem value="America/Chicago">America/Chicago</MenuItem>
      </FormSelect>
      <MoneyField id="price" label="Package price" value={price} onChange={setPrice} />
      <PercentField id="donation" label="School donation" value={percent} onChange={setPercent} />
      <WebsiteField id="website" label="Website" value={website} onChange={setWebsite} placeholder="studio.example" />
      <Box sx={{ display: "flex", gap: 1, alignItems: "center", flexWrap: "wrap" }}>
        <Chip data-testid="warning-chip" variant="outlined" color="warning" label="Awaiting school" />
        <Chip variant="outlined" color="success" label="Confirmed" />
        <Switch slotProps={{ input: { "aria-label": "Email reminders" } }} />
      </Box>
      <Tabs value={tab} onChange={(_e, v: number) => setTab(v)} aria-label="Gallery tabs">
        <Tab label="Photos" />
        <Tab label="Students" />
      </Tabs>
      <p data-testid="field-values">{JSON.stringify({ price, percent, website })}</p>
    </Box>
  );
}
