import { describe, expect, it } from "vitest";

import { filterMessageVariables, isEmptyMessageDocument, isMessageVariableId, MESSAGE_VARIABLES } from "./message-document";

const paragraph = (...content: unknown[]) => ({ type: "paragraph", content });
const doc = (...content: unknown[]) => ({ type: "doc", content });

describe("isEmptyMessageDocument", () => {
  it.each([
    ["absent", undefined, true],
    ["null", null, true],
    ["no content", { type: "doc" }, true],
    ["empty content", doc(), true],
    ["an empty paragraph", doc({ type: "paragraph" }), true],
    ["paragraphs of empty text", doc(paragraph({ type: "text", text: "" }), paragraph()), true],
    ["non-object nodes", doc("hello", 3, null, [paragraph({ type: "text", text: "x" })]), true],
    ["a list of empty items", doc({ type: "bulletList", content: [{ type: "listItem", content: [paragraph()] }] }), true],
    ["text", doc(paragraph({ type: "text", text: "Hi" })), false],
    ["only a variable", doc(paragraph({ type: "mention", attrs: { id: "school.name", label: "School name" } })), false],
    ["an image", doc(paragraph({ type: "image" })), false],
    ["text deep in a list", doc({ type: "orderedList", content: [{ type: "listItem", content: [paragraph({ type: "text", text: "a" })] }] }), false],
    ["a blank between empty paragraphs", doc(paragraph(), paragraph({ type: "text", text: " " })), false],
  ])("%s", (_name, value, empty) => {
    expect(isEmptyMessageDocument(value)).toBe(empty);
  });
});

describe("filterMessageVariables", () => {
  const labels: Record<string, string> = {
    "messageTemplates.variables.parentFirstName": "Parent first name",
    "messageTemplates.variables.parentFullName": "Parent full name",
    "messageTemplates.variables.schoolName": "School name",
    "messageTemplates.variables.businessName": "Your business name",
    "messageTemplates.variables.firstPictureDay": "Photo day date",
    "messageTemplates.variables.orderCloseAt": "Order deadline",
    "messageTemplates.variables.parentEnrollmentLink": "Parent enrollment link",
  };
  const translate = (key: string) => labels[key] ?? key;
  const ids = (query: string) => filterMessageVariables(MESSAGE_VARIABLES, query, translate).map((v) => v.id);

  it.each([
    ["", MESSAGE_VARIABLES.map((v) => v.id)],
    ["   ", MESSAGE_VARIABLES.map((v) => v.id)],
    ["order", ["engagement.orderCloseAt"]],
    ["  ORDER ", ["engagement.orderCloseAt"]],
    ["name", ["parent.firstName", "parent.fullName", "school.name", "photographer.businessName"]],
    ["parent", ["parent.firstName", "parent.fullName", "engagement.parentEnrollmentLink"]],
    ["zebra", []],
  ])("query %j", (query, expected) => {
    expect(ids(query)).toEqual(expected);
  });

  it("matches the translated label, not the id", () => {
    expect(filterMessageVariables(MESSAGE_VARIABLES, "fecha", (key) => (key.endsWith("firstPictureDay") ? "Fecha de la foto" : "x")).map((v) => v.id)).toEqual([
      "engagement.firstPictureDay",
    ]);
    expect(ids("closeAt")).toEqual([]);
  });
});

it("knows exactly the seven catalogue ids", () => {
  expect(MESSAGE_VARIABLES.map((v) => v.id).every(isMessageVariableId)).toBe(true);
  for (const other of ["parent", "school.name ", "engagement.orderCloseAT", "", null, 7]) expect(isMessageVariableId(other)).toBe(false);
});
