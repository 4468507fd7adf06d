// The variable node: an inline, atomic mention triggered by "@" that renders
// as a chip naming the variable and keeps its id for the service to fill.
import Mention, { type MentionNodeAttrs } from "@tiptap/extension-mention";
import { isMessageVariableId } from "@lumenfold/workspace-core";
import type { SuggestionOptions } from "@tiptap/suggestion";

export interface VariableItem {
  id: string;
  label: string;
}

const labelOf = (attrs: Record<string, unknown>): string => {
  const label = attrs.label;
  if (typeof label === "string" && label !== "") return label;
  return typeof attrs.id === "string" ? attrs.id : "";
};

export function variableNode(suggestion: Omit<SuggestionOptions<VariableItem, MentionNodeAttrs>, "editor">) {
  return Mention.configure({
    deleteTriggerWithBackspace: false,
    renderText: ({ node }) => labelOf(node.attrs),
    renderHTML: ({ options, node }) => [
      "span",
      {
        ...options.HTMLAttributes,
        class: "msg-variable",
        "data-variable-id": isMessageVariableId(node.attrs.id) ? (node.attrs.id as string) : "",
      },
      labelOf(node.attrs),
    ],
    suggestion,
  });
}

/** The content that inserts a variable followed by a blank. */
export const variableContent = (item: VariableItem) => [
  { type: "mention", attrs: { id: item.id, label: item.label } },
  { type: "text", text: " " },
];
