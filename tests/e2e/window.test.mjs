import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, before, test } from "node:test";
import { App, findWindows, waitFor, windowInfo } from "./lib/app.mjs";

let app;
before(async () => {
  app = new App();
  await app.ready("main");
});
after(async () => app?.stop());

test("the notes window shows the embedded page in a real window", async () => {
  const [id] = await waitFor(() => findWindows("Quillet").length && findWindows("Quillet"), {
    what: "the notes window",
  });
  const info = windowInfo(id);
  assert.ok(info.mapped);
  assert.equal(info.width, 900);
  assert.equal(info.height, 640);
  // The window carries the app's 32 × 32 icon.
  const icon = execFileSync("xprop", ["-id", id, "_NET_WM_ICON"], { encoding: "utf8" });
  assert.match(icon, /Icon \(32 x 32\)/);

  const page = await app.eval("main", "return { href: location.href, title: document.title, secure: isSecureContext }");
  assert.equal(page.href, "app://localhost/index.html");
  assert.equal(page.title, "Quillet");
  assert.equal(page.secure, true);
});

test("the asset scheme serves scripts with their type and answers unknown paths with 404", async () => {
  const result = await app.eval(
    "main",
    `const script = document.querySelector('script[src]');
     const ok = script ? await fetch(script.src) : null;
     const missing = await fetch('/no-such-file.js');
     return { type: ok && ok.headers.get('content-type'), missing: missing.status };`,
  );
  if (result.type !== null) assert.equal(result.type, "text/javascript");
  assert.equal(result.missing, 404);

  // The style sheet is served with a type WebKit accepts under nosniff, so its rules apply.
  const rules = await app.eval(
    "main",
    `const link = document.querySelector('link[rel=stylesheet]');
     return link && link.sheet ? link.sheet.cssRules.length : -1;`,
  );
  assert.ok(rules > 0, `style sheet rules: ${rules}`);
});
