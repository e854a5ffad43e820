// Serves the built web UI on 127.0.0.1 and drives Debian's Chromium through playwright-core.
import { createReadStream, existsSync, statSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { chromium } from "playwright-core";

const root = path.resolve(import.meta.dirname, "../../..");
const dist = path.join(root, "dist");

const types = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

/** Starts a static server for dist/ on a free loopback port. */
export async function serveDist() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    const rel = url.pathname === "/" ? "/index.html" : decodeURIComponent(url.pathname);
    const file = path.join(dist, rel);
    if (!file.startsWith(dist + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404).end("not found");
      return;
    }
    res.writeHead(200, { "Content-Type": types[path.extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, close: () => new Promise((r) => server.close(r)) };
}

/**
 * For benchmarks that time a key press to the frame painted after it with a message posted from
 * that frame's requestAnimationFrame callback. After a key press Chromium holds ordinary tasks
 * back until the next frame has been shown, so that message often ran a whole frame after the
 * paint it marks (traces showed the frame committed and drawn at about 16 ms while the message
 * ran at 27–29 ms). Without that deferral the message runs right after the frame's paint, as it
 * does in WebKit; the frame itself is produced no sooner.
 */
export const PAINT_TIMING_ARGS = ["--disable-features=DeferRendererTasksAfterInput"];

/** `args`: more command-line switches for Chromium. */
export async function launchBrowser(args = []) {
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      ...args,
    ],
  });
}

/**
 * Runs before the page's own script in a fresh profile: the error-report question counts as
 * answered, so its dialog does not stand in front of the window under test. A test that stores
 * preferences of its own first keeps them, and so may see the question.
 */
function reportsAnswered() {
  if (localStorage.getItem("quillet:prefs")) return;
  const language = navigator.language.toLowerCase().startsWith("ru") ? "ru" : "en";
  localStorage.setItem("quillet:prefs", JSON.stringify({ language, errorReportsAsked: true }));
}

/**
 * Waits until the page has loaded the calculator's code (after its first paint): results show
 * from then on as soon as an expression is typed.
 */
export function calculatorReady(page) {
  return page.waitForFunction(() => performance.getEntriesByName("quillet-calculator-ready").length > 0);
}

/** The note's Markdown, read from the editor the page shows. */
export const noteMarkdown = (page) =>
  page.evaluate(() => document.querySelector(".note-editor .cm-content").cmTile.view.state.doc.toString());

/**
 * One server and one browser for a test file; `page()` opens a fresh context's page, and
 * `emptyNote()` the notes window in English with its open note emptied and the page's errors
 * collected (in `context` when given, else in a fresh one of that viewport; `prefs` are stored
 * before the page loads). `args` go to Chromium's command line.
 */
export async function startSession({ args = [] } = {}) {
  const server = await serveDist();
  const browser = await launchBrowser(args);
  return {
    url: server.url,
    browser,
    async page(query = "", context) {
      const ctx = context ?? (await browser.newContext());
      await ctx.addInitScript(reportsAnswered);
      const page = await ctx.newPage();
      page.on("pageerror", (e) => process.stderr.write(`page error: ${e.message}\n`));
      await page.goto(`${server.url}/${query}`);
      // The notes and quick-entry windows load the calculator's code after their first paint;
      // tests type at once and read results, so they start once it has loaded.
      if (/^((index\.html)?(\?quick)?|quick\.html)$/.test(query)) await calculatorReady(page);
      return page;
    },
    async emptyNote({ viewport, prefs = {}, context } = {}) {
      const ctx = context ?? (await browser.newContext(viewport ? { viewport } : {}));
      await ctx.addInitScript((stored) => {
        localStorage.setItem("quillet:prefs", JSON.stringify({ errorReportsAsked: true, language: "en", ...stored }));
      }, prefs);
      const page = await this.page("index.html", ctx);
      const errors = [];
      page.on("pageerror", (e) => errors.push(e.message));
      const content = await page.waitForSelector(".note-editor .cm-content");
      await content.click();
      await page.keyboard.press("Control+a");
      await page.keyboard.press("Backspace");
      return { page, context: ctx, errors };
    },
    async close() {
      await browser.close();
      await server.close();
    },
  };
}
