import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";
import { licenseNotices } from "./tools/notices/plugin.ts";
import { readFileSync } from "node:fs";

// The error-report address: one setting of the build, read by the host's build too (its
// content security policy allows that origin). QUILLET_REPORTS_DSN overrides the default.
const reportsDsn =
  process.env.QUILLET_REPORTS_DSN || readFileSync(new URL("./tools/reports-dsn.txt", import.meta.url), "utf8").trim();

// The outside services come from the same build settings as the desktop host's (CMakeLists.txt
// holds the defaults; the environment may override them under the same names). The plain web
// page uses them as they are; the desktop host hands its pages its own values at run time.
function buildSetting(name: string): string {
  const fromEnv = process.env[name];
  if (fromEnv !== undefined) return fromEnv;
  const cmake = readFileSync(new URL("./CMakeLists.txt", import.meta.url), "utf8");
  const found = new RegExp(`^set\\(${name} "([^"]*)" CACHE`, "m").exec(cmake);
  if (!found) throw new Error(`CMakeLists.txt sets no ${name}`);
  return found[1];
}

const services = {
  sync: { url: buildSetting("QUILLET_SYNC_ORIGIN"), publishableKey: buildSetting("QUILLET_SYNC_PUBLISHABLE_KEY") },
  apiBase: `${buildSetting("QUILLET_API_ORIGIN")}/v1`,
};

// The web UI has a page per window (index.html for the notes window, quick.html, preview.html),
// each loading only its own root's code, and one style sheet; the calculator (mathjs) and the
// license notices are chunks of their own loaded when first needed. The host embeds the whole
// `dist` folder in the executable, so keep the output small and flat.
export default defineConfig({
  root: "ui",
  base: "./",
  plugins: [react(), licenseNotices(fileURLToPath(new URL(".", import.meta.url)))],
  define: {
    __QUILLET_REPORTS_DSN__: JSON.stringify(reportsDsn),
    __QUILLET_SERVICES__: JSON.stringify(services),
  },
  build: {
    outDir: "../dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    cssCodeSplit: false,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      input: {
        index: fileURLToPath(new URL("./ui/index.html", import.meta.url)),
        quick: fileURLToPath(new URL("./ui/quick.html", import.meta.url)),
        preview: fileURLToPath(new URL("./ui/preview.html", import.meta.url)),
      },
    },
  },
  test: {
    root: ".",
    include: ["ui/src/**/*.test.{ts,tsx}", "ui/tests/**/*.test.{ts,tsx}", "tools/**/*.test.ts"],
    environment: "node",
    setupFiles: ["ui/src/calc/loadForTests.ts"],
    testTimeout: 20000,
    // The console report for people, a JUnit report for the test summary.
    reporters: ["default", "junit"],
    outputFile: { junit: "test-results/ui.junit.xml" },
  },
});
