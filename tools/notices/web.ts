/** The web UI's packages: those of the lock file that the app's `dependencies` reach. */
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import type { NoticePackage } from "./layout.ts";

interface LockEntry {
  version?: string;
  dev?: boolean;
  dependencies?: Record<string, string>;
  optionalDependencies?: Record<string, string>;
  peerDependencies?: Record<string, string>;
}

interface PackageJson {
  name?: string;
  version?: string;
  license?: string | { type?: string };
  licenses?: { type?: string }[];
  homepage?: string;
  repository?: string | { url?: string };
}

const LICENSE_FILE = /^(un)?licen[cs]e([-._].*)?$|^copying([-._].*)?$/i;

/** Where node would find `name` from the package at `from` ("" for the root), or null. */
function resolve(packages: Record<string, LockEntry>, from: string, name: string): string | null {
  let base = from;
  for (;;) {
    const candidate = (base ? `${base}/` : "") + `node_modules/${name}`;
    if (packages[candidate]) return candidate;
    if (!base) return null;
    const cut = base.lastIndexOf("/node_modules/");
    base = cut < 0 ? "" : base.slice(0, cut);
  }
}

/** The lock file's paths of the packages reached from the root's `dependencies`, by name and version. */
export function productionPaths(lock: { packages: Record<string, LockEntry> }): string[] {
  const { packages } = lock;
  const seen = new Set<string>();
  const visit = (from: string, deps: Record<string, string> | undefined) => {
    for (const name of Object.keys(deps ?? {})) {
      const path = resolve(packages, from, name);
      if (path === null || seen.has(path)) continue;
      seen.add(path);
      const entry = packages[path];
      visit(path, entry.dependencies);
      visit(path, entry.optionalDependencies);
      visit(path, entry.peerDependencies);
    }
  };
  const root = packages[""] ?? {};
  visit("", root.dependencies);
  visit("", root.optionalDependencies);
  const version = (path: string) => packages[path].version ?? "";
  return [...seen].sort(
    (a, b) =>
      packageName(a).localeCompare(packageName(b)) || version(a).localeCompare(version(b), "en", { numeric: true }),
  );
}

function packageName(path: string): string {
  return path.slice(path.lastIndexOf("node_modules/") + "node_modules/".length);
}

function licenseOf(pkg: PackageJson): string {
  if (typeof pkg.license === "string") return pkg.license;
  if (pkg.license?.type) return pkg.license.type;
  const old = (pkg.licenses ?? []).map((l) => l.type).filter(Boolean);
  return old.length > 0 ? `(${old.join(" OR ")})` : "UNKNOWN";
}

function homepageOf(name: string, pkg: PackageJson): string {
  if (pkg.homepage) return pkg.homepage;
  const repo = typeof pkg.repository === "string" ? pkg.repository : pkg.repository?.url;
  if (repo) {
    const url = repo
      .replace(/^git\+/, "")
      .replace(/\.git$/, "")
      .replace(/^git:\/\//, "https://");
    if (/^https?:\/\//.test(url)) return url;
    // "owner/name" and "github:owner/name" shorthands
    const short = /^(?:github:)?([\w.-]+\/[\w.-]+)$/.exec(url);
    if (short) return `https://github.com/${short[1]}`;
  }
  return `https://www.npmjs.com/package/${name}`;
}

/** The notices entries of the web UI's packages, read from their installed package.json and licence files. */
export function webPackages(projectRoot: string): NoticePackage[] {
  const lock = JSON.parse(readFileSync(join(projectRoot, "package-lock.json"), "utf8"));
  return productionPaths(lock).map((path) => {
    const dir = join(projectRoot, path);
    const pkg: PackageJson = JSON.parse(readFileSync(join(dir, "package.json"), "utf8"));
    const name = pkg.name ?? packageName(path);
    const files = readdirSync(dir)
      .filter((file) => LICENSE_FILE.test(file))
      .sort()
      .map((file) => ({ name: file, text: readFileSync(join(dir, file), "utf8") }));
    return {
      name,
      version: pkg.version ?? lock.packages[path].version ?? "",
      license: licenseOf(pkg),
      homepage: homepageOf(name, pkg),
      files,
      note: files.length === 0 ? "no license file in the package; its license is named above" : undefined,
    };
  });
}
