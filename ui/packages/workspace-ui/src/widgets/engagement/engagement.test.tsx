import { ThemeProvider } from "@mui/material/styles";
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { lightTheme } from "../../theme/themes";
import { formatRangeDates, formatRangeWithTimes, tileRangeText, type DateRangeLike } from "./date-range-text";
import { timelineStep } from "./engagement-timeline";
import { orderShootDays, PictureDaysCard } from "./picture-days-card";

afterEach(cleanup);

// The platform may put narrow no-break spaces before "AM"/"PM".
const plain = (text: string | undefined) => text?.replace(/[\u202f\u00a0]/g, " ");

const chicago = (start: string, end: string): DateRangeLike => ({ start, end, timezone: "America/Chicago" });
const sameDay = chicago("2026-09-15T13:00:00Z", "2026-09-15T21:30:00Z");
// Starts late on the 15th in Chicago: the UTC date (16th) is not the day shown.
const overnight = chicago("2026-09-16T03:00:00Z", "2026-09-16T15:05:00Z");

describe("range texts", () => {
  it.each<[string, string, DateRangeLike, object]>([
    ["en-US", "same day", sameDay, { month: "Sep", day: "15", timeRange: "8:00 AM – 4:30 PM", spoken: "September 15, 2026, 8:00 AM to 4:30 PM" }],
    ["en-US", "across midnight", overnight, { month: "Sep", day: "15", timeRange: "10:00 PM – Sep 16 · 10:05 AM", spoken: "September 15, 2026, 10:00 PM to Sep 16 10:05 AM" }],
    ["fr", "same day", sameDay, { month: "sept.", day: "15", timeRange: "8:00 – 16:30" }],
  ])("tile in %s, %s", (locale, _name, range, expected) => {
    const text = tileRangeText(range, locale)!;
    expect({ ...text, timeRange: plain(text.timeRange), spoken: plain(text.spoken) }).toMatchObject(expected);
  });

  it.each<[DateRangeLike, string, string]>([
    [sameDay, "September 15, 2026 · 8:00 AM – 4:30 PM CDT", "September 15, 2026"],
    [overnight, "September 15, 2026 10:00 PM CDT – September 16, 2026 10:05 AM CDT", "September 15 – September 16, 2026"],
  ])("shared formatters, case %#", (range, withTimes, dates) => {
    expect(plain(formatRangeWithTimes(range, "en-US"))).toBe(withTimes);
    expect(formatRangeDates(range, "en-US")).toBe(dates);
  });

  it("falls back to the raw texts for unreadable times and UTC for an unknown zone", () => {
    expect(tileRangeText({ start: "soon", end: "later", timezone: "UTC" }, "en-US")).toBeNull();
    expect(formatRangeDates({ start: "soon", end: "later", timezone: "UTC" }, "en-US")).toBe("soon – later");
    expect(formatRangeDates({ ...sameDay, timezone: "Mars/Olympus" }, "en-US")).toBe("September 15, 2026");
  });
});

describe("picture days", () => {
  it("orders picture and make-up days by their start instant, not their text", () => {
    // As text "…T09:00:00-05:00" sorts before "…T13:30:00Z", though it starts 30 minutes later.
    const early = { start: "2026-09-15T13:30:00Z", end: "2026-09-15T20:00:00Z", timezone: "America/Chicago" };
    const late = { start: "2026-09-15T09:00:00-05:00", end: "2026-09-15T15:00:00-05:00", timezone: "America/Chicago" };
    const makeup = { start: "2026-09-14T14:00:00.000+00:00", end: "2026-09-14T18:00:00Z", timezone: "America/Chicago" };
    const days = orderShootDays([late, early], [makeup]);
    expect(days.map((d) => [d.kind, d.range.start])).toEqual([
      ["makeup", makeup.start],
      ["pictureDay", early.start],
      ["pictureDay", late.start],
    ]);
  });

  it("labels each tile with its kind and the spoken range, and shows the empty text without picture days", () => {
    const labels = { title: "Picture days", empty: "None yet", pictureDay: "Picture day", makeup: "Make-up" };
    const { rerender } = render(
      <ThemeProvider theme={lightTheme}>
        <PictureDaysCard pictureDayDates={[sameDay]} locale="en-US" labels={labels} status={{ kind: "confirmed", label: "Confirmed" }} />
      </ThemeProvider>,
    );
    expect(plain(screen.getByRole("img", { name: /^Picture day, / }).getAttribute("aria-label") ?? "")).toBe("Picture day, September 15, 2026, 8:00 AM to 4:30 PM");
    rerender(
      <ThemeProvider theme={lightTheme}>
        <PictureDaysCard pictureDayDates={[]} locale="en-US" labels={labels} />
      </ThemeProvider>,
    );
    expect(screen.getByText("None yet")).toBeTruthy();
  });
});

describe("timeline", () => {
  it.each([
    ["roster_pending", 0],
    ["complete", 5],
    ["archived", -1],
  ])("%s is step %i", (status, step) => {
    expect(timelineStep(status)).toBe(step);
  });
});
