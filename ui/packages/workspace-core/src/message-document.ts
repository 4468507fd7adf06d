// The parent message's document rules and its variable catalogue, shared by
// every application that edits or shows the message.

export type MessageNode = {
  type?: string;
  content?: unknown[];
  text?: string;
  attrs?: Record<string, unknown>;
  marks?: unknown[];
  [key: string]: unknown;
};

export type MessageDocument = { type: "doc"; content?: unknown[]; [key: string]: unknown };

export type MessageVariableCategory = "parent" | "school" | "photographer" | "engagement";

export interface MessageVariable {
  id: string;
  labelKey: string;
  category: MessageVariableCategory;
  isDate: boolean;
}

export const MESSAGE_VARIABLES: readonly MessageVariable[] = [
  { id: "parent.firstName", labelKey: "messageTemplates.variables.parentFirstName", category: "parent", isDate: false },
  { id: "parent.fullName", labelKey: "messageTemplates.variables.parentFullName", category: "parent", isDate: false },
  { id: "school.name", labelKey: "messageTemplates.variables.schoolName", category: "school", isDate: false },
  { id: "photographer.businessName", labelKey: "messageTemplates.variables.businessName", category: "photographer", isDate: false },
  { id: "engagement.firstPictureDay", labelKey: "messageTemplates.variables.firstPictureDay", category: "engagement", isDate: true },
  { id: "engagement.orderCloseAt", labelKey: "messageTemplates.variables.orderCloseAt", category: "engagement", isDate: true },
  {
    id: "engagement.parentEnrollmentLink",
    labelKey: "messageTemplates.variables.parentEnrollmentLink",
    category: "engagement",
    isDate: false,
  },
];

const VARIABLE_IDS = new Set(MESSAGE_VARIABLES.map((variable) => variable.id));

export function isMessageVariableId(text: unknown): boolean {
  return typeof text === "string" && VARIABLE_IDS.has(text);
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);

function nodeIsEmpty(node: unknown, depth: number): boolean {
  if (!isObject(node)) return true;
  if (node.type === "mention" || node.type === "image") return false;
  if (typeof node.text === "string" && node.text.length > 0) return false;
  // A document nested deeper than any editor writes is treated as holding
  // nothing rather than walked without bound.
  if (depth > 64 || !Array.isArray(node.content)) return true;
  return node.content.every((child) => nodeIsEmpty(child, depth + 1));
}

/** True for an absent document, one without content, or one whose every node is empty. */
export function isEmptyMessageDocument(doc: unknown): boolean {
  if (!isObject(doc) || !Array.isArray(doc.content) || doc.content.length === 0) return true;
  return doc.content.every((child) => nodeIsEmpty(child, 1));
}

/** The catalogue entries whose translated label holds the query (trimmed, any case). */
export function filterMessageVariables<V extends { labelKey: string }>(
  variables: readonly V[],
  query: string,
  translate: (key: string) => string,
): V[] {
  const needle = query.trim().toLowerCase();
  if (needle === "") return [...variables];
  return variables.filter((variable) => translate(variable.labelKey).toLowerCase().includes(needle));
}
