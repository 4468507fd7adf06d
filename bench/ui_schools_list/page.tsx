// The benchmark page: 2,000 schools of three contacts each, searched through
// the schools list's own virtual window beside the same rows rendered in full.
// The address's fragment picks the side (see mountSides).
import Box from "@mui/material/Box";
import TextField from "@mui/material/TextField";
import { useLayoutEffect, useMemo, useState } from "react";

import schoolsTexts from "../../ui/packages/i18n/src/locales/en/schools.json";
import type { Dpa, School } from "../../ui/apps/photographer/src/features/schools/school-record";
import { agreementChips } from "../../ui/apps/photographer/src/features/schools/school-rules";
import { SchoolRow } from "../../ui/apps/photographer/src/features/schools/school-row";
import { SchoolRows } from "../../ui/apps/photographer/src/features/schools/school-rows";
import { useSchoolSearch } from "../../ui/apps/photographer/src/features/schools/use-school-search";
import { mountSides, type SideProps } from "../ui_bench_sides";

const SCHOOLS = 2000;
const FIRST = ["Ana", "Ben", "Chloe", "Dev", "Emma", "Felix", "Grace", "Hugo", "Iris", "Jonas"];
const LAST = ["Garcia", "Nguyen", "Okafor", "Schmidt", "Rossi", "Tanaka", "Moreau", "Kowalski"];
const NAMES = ["Oak Ridge", "Maple Grove", "Lincoln", "Riverside", "Cedar Hill", "Sunset", "Lakeview", "Pine Valley", "Hillcrest", "Westwood"];
const KINDS = ["Elementary", "Middle School", "High School", "Academy"];
const CITIES = ["Springfield", "Fairview", "Madison", "Georgetown", "Clinton", "Salem"];

const uuid = (n: number, tag: number) => `00000000-0000-4000-8${tag}00-${n.toString(16).padStart(12, "0")}`;
const stamp = "2026-01-05T10:00:00.000Z";

function makeSchools(): { schools: School[]; agreements: Dpa[] } {
  const schools: School[] = [];
  const agreements: Dpa[] = [];
  for (let i = 0; i < SCHOOLS; i += 1) {
    const contacts = [0, 1, 2].map((c) => {
      const first = FIRST[(i + c) % FIRST.length]!;
      const last = LAST[(i * 3 + c) % LAST.length]!;
      return { firstName: first, lastName: last, email: `${first}.${last}.${i}@school${i}.example`.toLowerCase(), canSignDpa: c === 0 };
    });
    const school: School = {
      _v: 1,
      id: uuid(i, 1),
      photographerId: uuid(0, 9),
      name: `${NAMES[i % NAMES.length]} ${KINDS[Math.floor(i / NAMES.length) % KINDS.length]} ${i}`,
      address: `${100 + i} Main Street`,
      city: CITIES[i % CITIES.length]!,
      state: "OR",
      zipCode: String(97000 + (i % 900)),
      contacts,
      createdAt: stamp,
      updatedAt: stamp,
    };
    schools.push(school);
    // Every school but each fourth has an agreement, in all its states.
    if (i % 4 !== 3) {
      const status = (["signed", "pending_signature", "term_expired"] as const)[i % 3]!;
      agreements.push({
        schoolId: school.id,
        status,
        term: { startsAt: stamp, expiresAt: i % 5 === 0 ? "2026-02-01T00:00:00.000Z" : "2027-08-01T00:00:00.000Z" },
      } as Dpa);
    }
  }
  return { schools, agreements };
}

const { schools, agreements } = makeSchools();
const noop = () => {};

// The same rows, chips and search as the virtual window, every row rendered.
function FullRows({ shown }: { shown: readonly School[] }) {
  const chipOf = useMemo(() => agreementChips(agreements, Date.now()), []);
  return (
    <Box sx={{ height: "calc(100vh - 120px)", minHeight: 320, overflow: "auto" }}>
      {shown.map((school) => (
        <SchoolRow
          key={school.id}
          school={school}
          chip={chipOf(school.id)}
          copyLabel="Copy e-mail"
          onOpen={noop}
          onCopyEmail={noop}
        />
      ))}
    </Box>
  );
}

function Side({ label, full }: SideProps) {
  const [query, setQuery] = useState("");
  const { shown, settledQuery } = useSchoolSearch(schools, query);
  // Tells the benchmark which text the committed rows answer.
  useLayoutEffect(() => {
    (window as { __benchSettled?: (text: string) => void }).__benchSettled?.(settledQuery);
  }, [settledQuery]);
  return (
    <Box sx={{ flex: 1, minWidth: 0, display: "grid", gap: 1, alignContent: "start" }}>
      <TextField
        size="small"
        type="search"
        value={query}
        onChange={(event) => setQuery(event.target.value)}
        slotProps={{ htmlInput: { "aria-label": label } }}
      />
      <div data-count={shown.length} data-side={label}>
        {full ? (
          <FullRows shown={shown} />
        ) : (
          <SchoolRows schools={shown} agreements={agreements} faded={false} copyLabel="Copy e-mail" onOpen={noop} onCopyEmail={noop} />
        )}
      </div>
    </Box>
  );
}

mountSides(Side, "schools", schoolsTexts);
