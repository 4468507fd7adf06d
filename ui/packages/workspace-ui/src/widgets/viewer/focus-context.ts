// Where the keyboard focus sits, as the photo viewer's window-wide keys
// need to know it before acting on a key.

const TEXT_ENTRY = 'input, textarea, [contenteditable=""], [contenteditable="true"], [contenteditable="plaintext-only"]';
const WIDGETS = 'select, [role="combobox"], [role="listbox"], [role="option"], [role="menu"], [role="menuitem"], [role="slider"], [role="spinbutton"]';
const LIST_OR_MENU = '[role="listbox"], [role="menu"]';
const INTERACTIVE =
  'button, a[href], input, textarea, select, summary, [contenteditable=""], [contenteditable="true"], [role="button"], [role="link"], [role="checkbox"], [role="switch"], [role="radio"], [role="tab"], [role="option"], [role="combobox"], [role="menuitem"], [role="menuitemcheckbox"], [role="menuitemradio"]';

const asElement = (target: EventTarget | null): Element | null =>
  target !== null && typeof (target as Element).closest === "function" ? (target as Element) : null;

const isTextInput = (element: Element) => {
  if (element.tagName !== "INPUT") return true;
  // Buttons and boxes are inputs too, but take no typing.
  const type = (element as HTMLInputElement).type;
  return !["button", "checkbox", "radio", "submit", "reset", "range", "color", "file", "image"].includes(type);
};

export function isTextEntry(target: EventTarget | null): boolean {
  const element = asElement(target);
  const entry = element?.closest(TEXT_ENTRY) ?? null;
  return entry !== null && isTextInput(entry);
}

export function isInsideWidget(target: EventTarget | null): boolean {
  return asElement(target)?.closest(WIDGETS) != null;
}

export function isInsideListOrMenu(target: EventTarget | null): boolean {
  return asElement(target)?.closest(LIST_OR_MENU) != null;
}

export function isInteractive(target: EventTarget | null): boolean {
  return asElement(target)?.closest(INTERACTIVE) != null;
}

/** True when the target sits in a dialog other than the one marked with `ownMarker`. */
export function isInsideOtherDialog(target: EventTarget | null, ownMarker: string): boolean {
  const dialog = asElement(target)?.closest('[role="dialog"], [role="alertdialog"]') ?? null;
  return dialog !== null && !dialog.hasAttribute(ownMarker);
}

export function isInside(target: EventTarget | null, container: Element | null): boolean {
  const element = asElement(target);
  return element !== null && container !== null && container.contains(element);
}
