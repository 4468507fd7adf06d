import { describe, expect, it } from "vitest";

import { isStackFrame, sanitizeStack } from "./stack";

describe("stack frames", () => {
  it.each([
    ["    at render (app://localhost/assets/index-Bx3.js:12:345)", true],
    ["    at async Promise.all [as all] (http://127.0.0.1:5173/main.tsx?t=17000:1:2)", true],
    ["    at new Foo (https://app.lumenfold.test/school/assets/a.mjs:1:2)", true],
    ["    at Object.<anonymous> (/srv/app/node_modules/x/index.js:10:5)", true],
    ["    at /srv/app/main.js:10:5", true],
    ["    at C:\\app\\main.js:1:1", true],
    ["    at f ([redacted-path].js:3:4)", true],
    ["    at f (node:internal/process/task_queues:95:5)", true],
    ["    at f (native:1:1)", true],
    ["    at f (blob:http://127.0.0.1/0f8fad5b-d9cb-469f-a165-70867728950e:1:2)", true],
    ["render@app://localhost/assets/index.js:12:34", true],
    ["@app://localhost/assets/index.js:12", true],
    ["global code@http://x.test/a.js:1:1   ", true],
    ["forEach@[native code]", true],
    ["Error: Could not open /Users/ann/IMG_1.CR3", false],
    ["    at render (https://evil.test/steal?email=ann@x.org:1:1)", false],
    ["    at f (https://x.test/page.html:1:2)", false],
    ["    at ann@example.org (x)", false],
    ["  at f (/a.js:1:2)", false],
    ["    at f (/a.js)", false],
  ])("%s → %s", (line, frame) => {
    expect(isStackFrame(line)).toBe(frame);
  });

  it("keeps only frames and cuts a message that spans lines", () => {
    const message = "bad thing\n    at fake (/srv/x.js:1:1)\nmore text";
    const stack = `Error: ${message}\n    at real (app://localhost/assets/a.js:1:2)\nfile contents\n@app://localhost/assets/b.js:3`;
    expect(sanitizeStack(stack, message)).toBe("    at real (app://localhost/assets/a.js:1:2)\n@app://localhost/assets/b.js:3");
    expect(sanitizeStack("Error: nothing here\njust text")).toBeUndefined();
  });
});
