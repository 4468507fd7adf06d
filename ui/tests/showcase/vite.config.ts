/// <reference types="node" />
// The test-only showcase of the base components: built and served for the
// browser tests, never part of the application.
import react from "@vitejs/plugin-react";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";

import application from "../../vite.config";

export default defineConfig({
  root: dirname(fileURLToPath(import.meta.url)),
  base: "/showcase/",
  plugins: [react()],
  resolve: application.resolve,
  build: { emptyOutDir: true },
});
