// Stack sanitising: only lines that are well-formed frames survive. Error
// messages, file contents and anything a user typed that found its way into
// a stack are dropped, whatever they look like.

const SCRIPT_EXT = "(?:bundle|jsbundle|hbc|js|mjs|cjs|jsx|ts|tsx)";
const HOST = "[A-Za-z0-9.-]{1,253}(?::\\d{1,5})?";
const DEV_QUERY = "(?:\\?[A-Za-z0-9_=&.-]{0,128})?";
const WEB_SCRIPT = `(?:https?|app|asset)://${HOST}/(?:(?:admin|parent|school)/)?(?:assets/)?[A-Za-z0-9_.@-]{1,255}\\.${SCRIPT_EXT}${DEV_QUERY}`;
const UUID = "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}";
const BLOB = `blob:(?:(?:https?|app)://${HOST}/)?${UUID}`;
const SEGMENT = "[^/\\\\:\\s()]{1,255}";
const ABSOLUTE = `(?:/${SEGMENT}){1,16}`;
const DRIVE = `[A-Za-z]:(?:\\\\${SEGMENT}){1,16}`;
const APP_SUPPORT = `(?:address at )?/(?:[^/:()\\n]{1,255}/){0,8}Application Support(?:/[^/:()\\n]{1,255}){1,16}`;
const REDACTED = `\\[redacted-path\\](?:\\.${SCRIPT_EXT})?`;
const NODE = "node:[A-Za-z0-9_/.-]{1,64}";
const LOCATION = `(?:${WEB_SCRIPT}|${BLOB}|${APP_SUPPORT}|${ABSOLUTE}|${DRIVE}|${REDACTED}|${NODE}|<anonymous>)`;

const NAME_PART = "[A-Za-z0-9_$<>]{1,128}";
const FUNCTION = `(?:(?:async|new|get|set) )?${NAME_PART}(?:\\.${NAME_PART}){0,31}(?: \\[as ${NAME_PART}\\])?`;
const V8_FRAME = new RegExp(
  `^ {4}at (?:${FUNCTION} \\((?:${LOCATION}|native):\\d{1,9}:\\d{1,9}\\)|${LOCATION}:\\d{1,9}:\\d{1,9})$`,
);
const GECKO_NAME = "(?:global code|eval code|module code|[A-Za-z0-9_$.<>/]{1,256})?";
const GECKO_FRAME = new RegExp(`^(?:${GECKO_NAME}@${LOCATION}:\\d{1,9}(?::\\d{1,9})?|${GECKO_NAME}@\\[native code\\])$`);

/** Whether one line (trailing blanks aside) is a well-formed stack frame. */
export function isStackFrame(line: string): boolean {
  const trimmed = withoutTrailingBlanks(line);
  if (trimmed.length > 2_048) return false;
  // Each form's fixed part first: a V8 frame opens with "    at ", a Gecko frame holds an "@".
  if (trimmed.startsWith("    at ") && V8_FRAME.test(trimmed)) return true;
  return trimmed.includes("@") && GECKO_FRAME.test(trimmed);
}

/** The line without its trailing spaces and tabs. */
function withoutTrailingBlanks(line: string): string {
  let end = line.length;
  for (let c = line.charCodeAt(end - 1); c === 32 || c === 9; c = line.charCodeAt(end - 1)) end--;
  return end === line.length ? line : line.slice(0, end);
}

/**
 * The frames of a stack, one a line, or undefined when none remain. When the
 * first line is not a frame, everything up to the end of `message` is cut off
 * first, so that a message spanning lines cannot pass as frames.
 */
export function sanitizeStack(stack: string, message?: string): string | undefined {
  let text = stack;
  const firstLine = text.split("\n", 1)[0] ?? "";
  if (!isStackFrame(firstLine) && message !== undefined && message !== "") {
    const at = text.indexOf(message);
    if (at !== -1) text = text.slice(at + message.length);
  }
  const frames = text.split(/\r?\n/).filter(isStackFrame).map(withoutTrailingBlanks);
  return frames.length > 0 ? frames.join("\n") : undefined;
}
