/**
 * The notices module of the web UI, "virtual:license-notices": its default export
 * is the notices text, made when the UI is built from the packages it is made of.
 */
import { spawnSync } from "node:child_process";
import { readFileSync, readlinkSync, realpathSync } from "node:fs";
import { join } from "node:path";
import type { Plugin } from "vite";
import { noticesText } from "./layout.ts";
import { webPackages } from "./web.ts";
import { hostBuild, hostPackageNames, nativePackages, type System } from "./native.ts";

const ID = "virtual:license-notices";
const RESOLVED = "\0" + ID;

export const realSystem: System = {
  run: (command, args) => spawnSync(command, args, { encoding: "utf8", maxBuffer: 1 << 26 }).stdout ?? "",
  readText: (path) => {
    try {
      return readFileSync(path, "utf8");
    } catch {
      return null;
    }
  },
  realPath: (path) => realpathSync(path),
  linkTarget: (path) => {
    try {
      return readlinkSync(path);
    } catch {
      return null;
    }
  },
};

/** The notices text of the project at `root`: its web packages and its host's Debian packages. */
export function projectNotices(root: string, sys: System = realSystem): string {
  const build = hostBuild(readFileSync(join(root, "CMakeLists.txt"), "utf8"));
  return noticesText(webPackages(root), nativePackages(hostPackageNames(build, sys), sys));
}

export function licenseNotices(root: string): Plugin {
  return {
    name: "license-notices",
    resolveId: (id) => (id === ID ? RESOLVED : null),
    load: (id) => (id === RESOLVED ? `export default ${JSON.stringify(projectNotices(root))};` : null),
  };
}
