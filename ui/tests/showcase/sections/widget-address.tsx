import {
  AddressFields,
  EMPTY_ADDRESS,
  PlaceSearchField,
  type AddressFormValue,
  type AddressSuggestion,
  type FetchSuggestions,
  type ValidatedAddress,
} from "@lumenfold/workspace-ui";
import Box from "@mui/material/Box";
import FormControlLabel from "@mui/material/FormControlLabel";
import Switch from "@mui/material/Switch";
import Typography from "@mui/material/Typography";
import { useState } from "react";

const SUGGESTIONS: AddressSuggestion[] = [
  {
    id: "oak",
    label: "500 Oak Ave, Dallas, TX",
    secondary: "Dallas, TX 75201",
    address: { street1: "500 Oak Ave", city: "Dallas", state: "TX", postalCode: "75201", latitude: 32.78, longitude: -96.8, countryCode: "US" },
  },
  {
    id: "oak-suite",
    label: "500 Oak Ave Suite 2, Austin, TX",
    secondary: "Austin, TX 73301",
    address: { street1: "500 Oak Ave", street2: "Suite 2", city: "Austin", state: "TX", postalCode: "73301" },
  },
];

/** An in-page lookup: "500…" finds two places, "fail…" fails, anything else finds nothing. */
const lookup: FetchSuggestions = async (text) => {
  if (text.toLowerCase().startsWith("fail")) throw new Error("lookup failed");
  return text.startsWith("500") ? SUGGESTIONS : [];
};

const labels = {
  street1: "Street address",
  street2: "Apartment, suite",
  city: "City",
  state: "State",
  postalCode: "ZIP code",
  searchPlaceholder: "Start typing an address",
  searchHint: "Pick a suggestion or keep typing",
  noMatches: "No matching addresses",
  suggestionsUnavailable: "Address suggestions are unavailable; enter it by hand",
  statePlaceholder: "Select a state",
  requiredError: "Required",
  stateError: "Choose a US state",
  postalCodeError: "Enter a 5-digit ZIP code",
};

export function AddressWidgetSection() {
  const [value, setValue] = useState<AddressFormValue>(EMPTY_ADDRESS);
  const [committed, setCommitted] = useState<ValidatedAddress | null>(null);
  const [showErrors, setShowErrors] = useState(false);
  const [place, setPlace] = useState("");
  const [chosen, setChosen] = useState("");
  const [manual, setManual] = useState(false);
  return (
    <Box component="section" aria-labelledby="w-address" sx={{ display: "flex", flexDirection: "column", gap: 2 }}>
      <Typography id="w-address" variant="h2">
        Address entry
      </Typography>
      <FormControlLabel control={<Switch checked={showErrors} onChange={(e) => setShowErrors(e.target.checked)} />} label="Show address errors" />
      <AddressFields value={value} onChange={setValue} onCommit={setCommitted} fetchSuggestions={lookup} labels={labels} idPrefix="billing" required showErrors={showErrors} />
      <p data-testid="address-commit">{committed === null ? "none" : JSON.stringify(committed)}</p>
      <PlaceSearchField
        id="school-search"
        value={place}
        onChange={setPlace}
        onPlaceSelected={(s) => setChosen(s.label)}
        fetchSuggestions={lookup}
        label="School"
        placeholder="Search schools"
        hint="Search by name or address"
        noMatchesText="No schools found"
        suggestionsUnavailableText="School search is unavailable"
        manualEntryLabel="Enter details manually"
        onManualEntry={() => setManual(true)}
      />
      <p data-testid="place-chosen">{`${chosen}${manual ? " (manual)" : ""}`}</p>
    </Box>
  );
}
