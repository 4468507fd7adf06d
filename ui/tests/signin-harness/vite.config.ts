/// <reference types="node" />
// The test-only page of the sign-in screens: built and served at the root of
// a loopback origin of its own for the browser tests, never part of the
// application.
import react from "@vitejs/plugin-react";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

import application from "../../vite.config";

export default defineConfig({
  root: dirname(fileURLToPath(import.meta.url)),
  base: "/",
  plugins: [react()],
  resolve: application.resolve,
  define: application.define,
  build: { emptyOutDir: true },
});
