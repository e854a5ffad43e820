import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { after, before, test } from "node:test";
import { App } from "./lib/app.mjs";

let app;
let notes;
before(async () => {
  app = new App();
  await app.ready("main");
  await app.ready("quick");
  // The preview window loads its page on first use; a script for it is such a use.
  await app.ready("preview");
  notes = path.join(app.home, "Documents", "Quillet");
});
after(async () => app?.stop());

function invoke(window, cmd, args) {
  return app.eval(
    window,
    `try { return { ok: true, value: await window.__QUILLET__.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args ?? {})}) }; }
     catch (e) { return { ok: false, error: e }; }`,
  );
}

test("the quick window scans and saves a note whose file name on disk is not in NFC", async () => {
  const nfd = "Cafe\u0301";
  mkdirSync(path.join(notes, "Trips"), { recursive: true });
  writeFileSync(path.join(notes, "Trips", `${nfd}.md`), "1 + 1\n");

  const scan = await invoke("quick", "scan_notes");
  assert.deepEqual(Object.keys(scan.value), ["notes", "groups"]);
  assert.deepEqual(
    scan.value.notes.filter((n) => n.id.startsWith("Trips/")).map((n) => n.id),
    ["Trips/Caf\u00e9"],
  );
  assert.ok(scan.value.groups.includes("Trips"));

  const read = await invoke("quick", "notes|read", { id: "Trips/Caf\u00e9" });
  assert.equal(read.value.text, "1 + 1\n");
  const saved = await invoke("quick", "notes|write", {
    id: "Trips/Caf\u00e9",
    text: "1 + 1\n2 + 2\n",
    expect: read.value.version,
  });
  assert.equal(saved.ok, true, saved.error);
  assert.deepEqual(readdirSync(path.join(notes, "Trips")), [`${nfd}.md`]);
  assert.equal(readFileSync(path.join(notes, "Trips", `${nfd}.md`), "utf8"), "1 + 1\n2 + 2\n");

  const stale = await invoke("quick", "notes|write", {
    id: "Trips/Caf\u00e9",
    text: "old",
    expect: read.value.version,
  });
  assert.deepEqual(stale, {
    ok: false,
    error: { code: "changed_on_disk", message: "note changed on disk since it was read" },
  });
});

test("note operations are checked by the host and refuse what would replace or leave the folder", async () => {
  const refusals = [
    ["quick", "notes|rename_note", { from: "a", to: "b" }, "notes|rename_note not allowed"],
    ["preview", "notes|read", { id: "a" }, "notes|read not allowed"],
    ["main", "notes|read", { id: "../../.bashrc" }, { code: "invalid_path", message: "invalid note id" }],
    ["main", "notes|write", { id: ".trash/x", text: "" }, { code: "invalid_path", message: "invalid note id" }],
    [
      "main",
      "notes|write",
      { id: "Trips/Caf\u00e9", text: "", expect: null },
      { code: "name_taken", message: 'note "Caf\u00e9" already exists', kind: "note", name: "Caf\u00e9" },
    ],
    [
      "main",
      "notes|create_group",
      { path: "trips" },
      { code: "name_taken", message: 'group "trips" already exists', kind: "group", name: "trips" },
    ],
  ];
  for (const [window, cmd, args, error] of refusals) {
    assert.deepEqual(await invoke(window, cmd, args), { ok: false, error }, `${window} ${cmd} ${JSON.stringify(args)}`);
  }
});
