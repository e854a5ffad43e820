// The open-source notices of the built app name what it is made of: every package of the lock
// file that the web UI's dependencies reach, with its version, and the Debian package of every
// shared library the executable loads.
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { readdirSync, readFileSync, realpathSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { test } from "node:test";
import { executable } from "./lib/app.mjs";

const root = path.resolve(import.meta.dirname, "../..");

async function builtNotices() {
  const assets = path.join(root, "dist", "assets");
  const [file] = readdirSync(assets).filter((name) => name.includes("license-notices") && name.endsWith(".js"));
  assert.ok(file, "the notices are an asset of their own");
  return (await import(pathToFileURL(path.join(assets, file)).href)).default;
}

/** Lock-file packages reached from the root's dependencies, found as node resolves them. */
function productionPackages() {
  const { packages } = JSON.parse(readFileSync(path.join(root, "package-lock.json"), "utf8"));
  const found = new Map();
  const visit = (from, deps) => {
    for (const name of Object.keys(deps ?? {})) {
      let base = from;
      let at = null;
      for (;;) {
        const candidate = (base ? `${base}/` : "") + `node_modules/${name}`;
        if (packages[candidate]) {
          at = candidate;
          break;
        }
        if (!base) break;
        const cut = base.lastIndexOf("/node_modules/");
        base = cut < 0 ? "" : base.slice(0, cut);
      }
      if (at === null || found.has(at)) continue;
      found.set(at, { name, version: packages[at].version });
      visit(at, packages[at].dependencies);
      visit(at, packages[at].optionalDependencies);
      visit(at, packages[at].peerDependencies);
    }
  };
  visit("", packages[""].dependencies);
  return [...found.values()];
}

/** The Debian packages of the libraries in the executable's dynamic section. */
function loadedLibraryPackages() {
  const needed = [
    ...execFileSync("readelf", ["-d", executable], { encoding: "utf8" }).matchAll(/\(NEEDED\).*\[(.+)\]/g),
  ].map((m) => m[1]);
  assert.ok(needed.length > 5, `the executable needs ${needed}`);
  const cache = execFileSync("ldconfig", ["-p"], { encoding: "utf8" });
  return needed.map((soname) => {
    const where = new RegExp(`^\\s*${soname.replace(/[.+]/g, "\\$&")} \\(libc6,x86-64.*=> (.+)$`, "m").exec(cache)?.[1];
    assert.ok(where, `${soname} is in the loader's cache`);
    const real = realpathSync(where);
    const owner = [real, real.replace(/^\/usr\//, "/")]
      .map((file) => spawnSync("dpkg-query", ["-S", file], { encoding: "utf8" }).stdout)
      .find(Boolean);
    assert.ok(owner, `a Debian package holds ${real}`);
    return { soname, pkg: owner.split(":")[0] };
  });
}

test("the notices list every production web package with its version", async () => {
  const text = await builtNotices();
  const missing = productionPackages().filter(({ name, version }) => !text.includes(`\n${name} — ${version} — `));
  assert.deepEqual(missing, []);
});

test("the notices list the Debian package of every library the executable loads", async () => {
  const text = await builtNotices();
  const missing = loadedLibraryPackages().filter(({ pkg }) => !text.includes(`\n${pkg} — `));
  assert.deepEqual(missing, []);
  assert.match(text, /\nnlohmann-json3-dev — /);
});
