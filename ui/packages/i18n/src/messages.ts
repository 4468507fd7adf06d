// The interface's texts, in English, the one language it ships in so far.
// Screens name a text by its key, so that another language is another table
// of the same keys.
const en = {
  "app.title": "Lumenfold Photographer",
} as const satisfies Record<string, string>;

export type MessageKey = keyof typeof en;

/** The text shown for `key`. */
export function t(key: MessageKey): string {
  return en[key];
}
