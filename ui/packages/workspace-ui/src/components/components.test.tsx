import MenuItem from "@mui/material/MenuItem";
import { cleanup, fireEvent, render, renderHook, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { FormSelect } from "../fields/form-select";
import { EMPTY_FIELD_CLASS, FormTextField } from "../fields/form-text-field";
import { MoneyField, WebsiteField } from "../fields/value-fields";
import { PageLayout, type PageLayoutProps } from "../frames/page-layout";
import { SectionCard } from "../frames/sections";
import { ErrorBoundary, QueryState } from "../status/status-views";
import { DialogActionsRow } from "./dialogs";
import { useToast } from "./toast";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

it("refuses a toast outside its provider", () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  expect(() => renderHook(() => useToast())).toThrow("useToast must be used within a ToastProvider");
  vi.restoreAllMocks();
});

it("renders no actions row without a cancel handler or children", () => {
  expect(render(<DialogActionsRow />).container.innerHTML).toBe("");
});

describe("form text field", () => {
  it.each<[string, string | number | undefined, boolean]>([
    ["an empty text", "", true],
    ["no value", undefined, true],
    ["the number 0", 0, false],
    ["a text", "Studio", false],
  ])("with %s: marked empty %s", (_name, value, empty) => {
    render(<FormTextField label="Name" value={value} onChange={() => {}} />);
    expect(screen.getByTestId("text-field-root").classList.contains(EMPTY_FIELD_CLASS)).toBe(empty);
  });

  it("is described by its helper text and hides the required mark from screen readers", () => {
    render(<FormTextField id="legal" label="Legal name" helperText="As registered" required value="" onChange={() => {}} tooltipText="Shown on agreements" />);
    const input = screen.getByRole("textbox", { name: "Legal name" });
    expect(input.getAttribute("aria-describedby")).toBe("legal-helper-text");
    expect(screen.getByText("*", { exact: false }).getAttribute("aria-hidden")).toBe("true");
    expect(screen.getByRole("button", { name: "Info: Shown on agreements" }).tabIndex).toBe(0);
  });

  it("cleans typed amounts and addresses before the caller sees them", () => {
    const changes: string[] = [];
    render(
      <>
        <MoneyField label="Price" value="" onChange={(v) => changes.push(v)} />
        <WebsiteField label="Website" value="" onChange={(v) => changes.push(v)} />
      </>,
    );
    fireEvent.change(screen.getByRole("textbox", { name: "Price" }), { target: { value: "$1a2.3.45" } });
    fireEvent.change(screen.getByRole("textbox", { name: "Website" }), { target: { value: "https://studio.example" } });
    expect(changes).toEqual(["12.34", "studio.example"]);
  });
});

describe("status views", () => {
  it("turns a render failure into the reload screen and hands the error on", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const onError = vi.fn();
    const Broken = () => {
      throw new Error("boom");
    };
    render(
      <ErrorBoundary title="Something went wrong" body="Reload to continue." ctaLabel="Reload" onReload={() => {}} onError={onError}>
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByRole("alert").textContent).toContain("Something went wrong");
    expect(onError).toHaveBeenCalledWith(expect.objectContaining({ message: "boom" }), expect.any(String));
  });

  it.each([
    ["loading", { isLoading: true, isError: false, data: undefined }, "progressbar"],
    ["failed", { isLoading: false, isError: true, data: { n: 1 } }, "alert"],
    ["without data", { isLoading: false, isError: false, data: null }, "alert"],
  ])("shows a query %s", (_name, state, role) => {
    render(
      <QueryState {...state} loadingLabel="Loading..." errorContent="Couldn't load" errorReference="">
        {(data: { n: number }) => <p>{data.n}</p>}
      </QueryState>,
    );
    expect(screen.getByRole(role)).toBeTruthy();
    expect(screen.queryByText("Reference", { exact: false })).toBeNull();
  });
});

describe("frames", () => {
  it.each<[string, Partial<PageLayoutProps>, boolean]>([
    ["breadcrumbs and actions alone share a row", { breadcrumbs: "Trail", actions: "Act" }, true],
    ["a title puts them apart", { breadcrumbs: "Trail", actions: "Act", title: "Orders" }, false],
    ["a toolbar puts them apart", { breadcrumbs: "Trail", actions: "Act", toolbar: "Filters" }, false],
    ["breadcrumbs without actions stand alone", { breadcrumbs: "Trail" }, false],
  ])("%s", (_name, props, shared) => {
    render(<PageLayout {...props}>Body</PageLayout>);
    expect(screen.queryByTestId("page-layout-breadcrumb-row") !== null).toBe(shared);
    expect(screen.getByTestId("page-layout").textContent).toContain("Trail");
  });

  it("shows a text description as an info tip and any other as text", () => {
    render(
      <>
        <SectionCard title="Payouts" description="Where your earnings go." descriptionLabel="About payouts" />
        <SectionCard title="Scheduling" description={<span>Times follow your zone.</span>} />
      </>,
    );
    expect(screen.getByRole("region", { name: "Payouts" }).textContent).not.toContain("Where your earnings go.");
    expect(screen.getByRole("button", { name: "About payouts" })).toBeTruthy();
    expect(screen.getByRole("region", { name: "Scheduling" }).textContent).toContain("Times follow your zone.");
  });

  it("labels a select by its label, also when the label is for screen readers only", () => {
    render(
      <>
        <FormSelect id="zone" label="Timezone" value="UTC" onChange={() => {}} helperText="Calendar times">
          <MenuItem value="UTC">UTC</MenuItem>
        </FormSelect>
        <FormSelect id="sort" label="Sort by" labelHidden value="name" onChange={() => {}}>
          <MenuItem value="name">Name</MenuItem>
        </FormSelect>
      </>,
    );
    const zone = screen.getByRole("combobox", { name: "Timezone" });
    expect(zone.getAttribute("aria-describedby")).toContain("zone-helper-text");
    expect(screen.getByRole("combobox", { name: "Sort by" })).toBeTruthy();
    expect(document.getElementById("zone-label")).not.toBeNull();
  });
});
