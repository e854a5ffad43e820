/**
 * The native host's packages: the Debian packages that hold the libraries the host
 * links (the pkg-config modules of its CMake build, and the C/C++ runtime) and the
 * header-only libraries compiled into it, with Debian's copyright file of each.
 */
import type { NoticePackage } from "./layout.ts";

/** What the collector needs of the system; tests give canned answers. */
export interface System {
  /** Standard output of a command; never throws (dpkg-query fails when one of many paths is unknown). */
  run(command: string, args: readonly string[]): string;
  readText(path: string): string | null;
  realPath(path: string): string;
  /** The target when the path is a symbolic link, else null. */
  linkTarget(path: string): string | null;
}

/** The libraries every C++ program links beside those it names: its runtime. */
const CXX_RUNTIME = ["libstdc++.so.6", "libgcc_s.so.1", "libm.so.6", "libc.so.6"];

/** Targets of the executable and the libraries it is made of. */
const HOST_TARGETS = [
  "quillet",
  "quillet_host",
  "quillet_core",
  "quillet_assets",
  "quillet_store",
  "quillet_cloud_stt",
];

export interface HostBuild {
  /** pkg-config modules of the libraries the executable links. */
  modules: string[];
  /** CMake packages it takes as imported targets (header-only libraries among them). */
  cmakePackages: string[];
  /** Debian packages whose data is compiled in (`set(QUILLET_DATA_PACKAGES …)`). */
  dataPackages: string[];
}

/** The modules and CMake packages that the host's CMake file links into the executable. */
export function hostBuild(cmake: string): HostBuild {
  const modulesOf = new Map<string, string[]>();
  for (const m of cmake.matchAll(/^pkg_check_modules\((\w+)\s+([^)]*)\)/gm)) {
    const words = m[2].split(/\s+/).filter((w) => w && !/^(REQUIRED|QUIET|IMPORTED_TARGET|GLOBAL)$/.test(w));
    modulesOf.set(m[1], words);
  }
  const linked = new Set<string>();
  for (const m of cmake.matchAll(/target_link_libraries\((\w+)\s+([^)]*)\)/g)) {
    if (HOST_TARGETS.includes(m[1])) for (const word of m[2].split(/\s+/)) linked.add(word);
  }
  const modules = [...linked]
    .map((t) => /^PkgConfig::(\w+)$/.exec(t)?.[1])
    .flatMap((prefix) => (prefix ? (modulesOf.get(prefix) ?? []) : []));
  const cmakePackages = [...cmake.matchAll(/^find_package\((\w+)/gm)]
    .map((m) => m[1])
    .filter((name) => name !== "PkgConfig" && [...linked].some((t) => t.startsWith(`${name}::`)));
  const dataPackages = [...cmake.matchAll(/^set\(QUILLET_DATA_PACKAGES\s+([^)]*)\)/gm)].flatMap((m) =>
    m[1].split(/\s+/).filter(Boolean),
  );
  return { modules: [...new Set(modules)], cmakePackages, dataPackages };
}

/** "pkg:arch: /path" lines of `dpkg-query -S`, as path → package. */
function ownersOf(answer: string): Map<string, string> {
  const owners = new Map<string, string>();
  for (const line of answer.split("\n")) {
    const at = line.indexOf(": /");
    if (at < 0) continue;
    const pkg = line
      .slice(0, at)
      .split(",")[0]
      .trim()
      .replace(/:[\w-]+$/, "");
    owners.set(line.slice(at + 2).trim(), pkg);
  }
  return owners;
}

/** Debian's path for a file under a merged /usr: the package may list it under /lib. */
function unmerged(path: string): string {
  return path.replace(/^\/usr\/(lib|lib64|bin|sbin)\//, "/$1/");
}

/** The Debian packages that hold the host's libraries and compiled-in headers, in name order. */
export function hostPackageNames(build: HostBuild, sys: System, cxx = "c++"): string[] {
  const flags = build.modules.length > 0 ? sys.run("pkg-config", ["--libs-only-l", ...build.modules]) : "";
  const libs = [...new Set(flags.split(/\s+/).filter((f) => f.startsWith("-l")))].map((f) => `lib${f.slice(2)}.so`);
  // pkg-config answers nothing when any one module is missing; going on would
  // build notices that leave out every library the host links.
  if (build.modules.length > 0 && libs.length === 0)
    throw new Error(
      `open-source notices: pkg-config finds no libraries for ${build.modules.join(" ")}; ` +
        "install the host's development packages (tools/install-deps.sh)",
    );
  const files = [...libs, ...CXX_RUNTIME]
    .map((lib) => sys.run(cxx, [`-print-file-name=${lib}`]).trim())
    .filter((path) => path.startsWith("/"))
    .map((path) => sys.realPath(path));
  const candidates = [...new Set(files.flatMap((path) => [path, unmerged(path)]))];
  const owners = ownersOf(sys.run("dpkg-query", ["-S", ...candidates]));
  const names = new Set(files.map((path) => owners.get(path) ?? owners.get(unmerged(path))).filter(Boolean));
  for (const name of build.cmakePackages) {
    for (const pkg of ownersOf(sys.run("dpkg-query", ["-S", `*/${name}Config.cmake`])).values()) names.add(pkg);
  }
  for (const name of build.dataPackages) names.add(name);
  return [...names].filter((n): n is string => n !== undefined).sort();
}

/**
 * The licence of a copyright file. A machine-readable one (it starts with a `Format` field) names
 * it on the first line of the `License` field of its "Files: *" paragraph; the lines after that
 * are the licence's text. In a free-form file a "License:" line starts a sentence that may go on
 * over the next lines, so the whole paragraph from there is the licence.
 */
export function copyrightLicense(copyright: string): string {
  const paragraphs = copyright.replace(/\r\n?/g, "\n").split(/\n\s*\n/);
  const field = (p: string, key: string) => new RegExp(`^${key}:[ \\t]*(.*)$`, "mi").exec(p)?.[1].trim();
  const fallback = "see the copyright file";
  if (!/^Format:/i.test(paragraphs[0] ?? "")) {
    const paragraph = paragraphs.find((p) => field(p, "License"));
    if (!paragraph) return fallback;
    const from = paragraph.search(/^License:/im);
    const text = paragraph
      .slice(from + "License:".length)
      .replace(/\s+/g, " ")
      .trim();
    return text || fallback;
  }
  const main = paragraphs.find((p) => field(p, "Files") === "*") ?? paragraphs.find((p) => field(p, "License"));
  return (main && field(main, "License")) || fallback;
}

/** The notices entries of the given Debian packages. */
export function nativePackages(names: readonly string[], sys: System): NoticePackage[] {
  if (names.length === 0) return [];
  const rows = sys
    .run("dpkg-query", ["-W", "-f=${Package}\\t${Version}\\t${Homepage}\\n", ...names])
    .split("\n")
    .map((line) => line.split("\t"))
    .filter((cols) => cols.length >= 3 && names.includes(cols[0]));
  return rows.map(([name, version, homepage]) => {
    const doc = `/usr/share/doc/${name}`;
    const shared = sys.linkTarget(doc);
    const text = sys.readText(`${doc}/copyright`);
    const note =
      text === null
        ? "no copyright file installed"
        : shared !== null
          ? `no license file of its own: its documentation folder is that of ${shared.replace(/\/+$/, "").split("/").pop()}`
          : undefined;
    return {
      name,
      version,
      license: text === null ? "see the package" : copyrightLicense(text),
      homepage: homepage || `https://tracker.debian.org/pkg/${name}`,
      files: text === null ? [] : [{ name: "copyright", text }],
      note,
    };
  });
}
