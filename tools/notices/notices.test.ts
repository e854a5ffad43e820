import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { noticesText } from "./layout.ts";
import { webPackages } from "./web.ts";
import { copyrightLicense, hostBuild, hostPackageNames, nativePackages, type System } from "./native.ts";

const MIT = "MIT License\n\nCopyright (c) the authors\n\nPermission is granted.\n";

/** A project folder: a lock file and what `npm install` would have put in node_modules. */
function fixtureProject(): string {
  const root = mkdtempSync(join(tmpdir(), "notices-"));
  const lock = {
    lockfileVersion: 3,
    packages: {
      "": { dependencies: { alpha: "^1.0.0", beta: "^2.0.0" }, devDependencies: { tool: "^1.0.0" } },
      "node_modules/alpha": { version: "1.0.0", dependencies: { gamma: "^3.0.0" } },
      "node_modules/beta": { version: "2.0.0", dependencies: { gamma: "^4.0.0" } },
      "node_modules/beta/node_modules/gamma": { version: "4.0.0" },
      "node_modules/gamma": { version: "3.0.0" },
      "node_modules/tool": { version: "1.0.0", dev: true, dependencies: { alpha: "^1.0.0" } },
    },
  };
  writeFileSync(join(root, "package-lock.json"), JSON.stringify(lock));
  const pkg = (path: string, json: object, files: Record<string, string> = {}) => {
    mkdirSync(join(root, path), { recursive: true });
    writeFileSync(join(root, path, "package.json"), JSON.stringify(json));
    for (const [name, text] of Object.entries(files)) writeFileSync(join(root, path, name), text);
  };
  pkg(
    "node_modules/alpha",
    { name: "alpha", version: "1.0.0", license: "MIT", homepage: "https://alpha.test" },
    {
      LICENSE: MIT,
    },
  );
  pkg(
    "node_modules/beta",
    { name: "beta", version: "2.0.0", license: "MIT", repository: { url: "git+https://git.test/beta.git" } },
    { "license.md": MIT.replace(/\n/g, "\r\n") },
  );
  pkg("node_modules/beta/node_modules/gamma", { name: "gamma", version: "4.0.0", license: "ISC" });
  pkg("node_modules/gamma", { name: "gamma", version: "3.0.0", license: "ISC" }, { COPYING: "ISC text\n" });
  pkg("node_modules/tool", { name: "tool", version: "1.0.0", license: "MIT" }, { LICENSE: "tool licence" });
  return root;
}

const CMAKE = `
find_package(PkgConfig REQUIRED)
pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xi)
find_package(nlohmann_json 3 REQUIRED)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0)
target_link_libraries(quillet_core PUBLIC PkgConfig::GLIB nlohmann_json::nlohmann_json)
target_link_libraries(quillet_host PUBLIC quillet_core PkgConfig::GTK PkgConfig::X11)
set(QUILLET_DATA_PACKAGES ca-certificates)
if(QUILLET_TEST_HOOKS)
  pkg_check_modules(XTST REQUIRED IMPORTED_TARGET xtst)
  target_link_libraries(quillet_xprobe PRIVATE PkgConfig::X11 PkgConfig::XTST)
endif()
`;

const COPYRIGHT_GTK = `Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: gtk

Files: *
Copyright: the GTK team
License: LGPL-2+

License: LGPL-2+
 This library is free software.
`;

// A copyright file that is not machine-readable, as a TLS library's package ships it.
const COPYRIGHT_FREE_FORM = `This package was debianized by someone.

License: The main library is licensed under GNU Lesser
General Public License (LGPL) version 2.1+, the command-line
utilities are licenced under the GNU General Public License version 3+.

However to link against it a program needs a compatible license.

Copyright:
--------------------
Copyright (C) 2000-2019 Free Software Foundation, Inc.
`;
const FREE_FORM_LICENSE =
  "The main library is licensed under GNU Lesser General Public License (LGPL) version 2.1+, " +
  "the command-line utilities are licenced under the GNU General Public License version 3+.";

/** A system that answers as a Debian machine with GTK, GLib, the C runtime and nlohmann-json would. */
function cannedSystem(calls: string[][]): System {
  const lib = (name: string) => `/usr/lib/x86_64-linux-gnu/${name}`;
  return {
    run(command, args) {
      calls.push([command, ...args]);
      if (command === "pkg-config") return "-lgtk-3 -lglib-2.0 -lX11 -lXi -lglib-2.0 \n";
      if (command === "c++") {
        const file = args[0].replace("-print-file-name=", "");
        return file === "libXi.so"
          ? "libXi.so\n"
          : `/usr/lib/gcc/x86_64-linux-gnu/12/../../../x86_64-linux-gnu/${file}\n`;
      }
      if (command === "dpkg-query" && args[0] === "-S" && args[1].includes("Config.cmake"))
        return "nlohmann-json3-dev: /usr/share/cmake/nlohmann_json/nlohmann_jsonConfig.cmake\n";
      if (command === "dpkg-query" && args[0] === "-S")
        return [
          `libgtk-3-0:amd64: ${lib("libgtk-3.so.0.2406.32")}`,
          `libglib2.0-0:amd64: ${lib("libglib-2.0.so.0.7400.6")}`,
          `libx11-6:amd64: ${lib("libX11.so.6.4.0")}`,
          `libstdc++6:amd64: ${lib("libstdc++.so.6.0.30")}`,
          "libc6:amd64: /lib/x86_64-linux-gnu/libc.so.6",
          "libc6:amd64: /lib/x86_64-linux-gnu/libm.so.6",
          "libgcc-s1:amd64: /lib/x86_64-linux-gnu/libgcc_s.so.1",
        ].join("\n");
      if (command === "dpkg-query" && args[0] === "-W")
        return args
          .slice(2)
          .map((name) => `${name}\t1.${name.length}\t${name === "libc6" ? "" : `https://${name}.test`}`)
          .join("\n");
      return "";
    },
    readText: (path) =>
      path === "/usr/share/doc/libgtk-3-0/copyright"
        ? COPYRIGHT_GTK
        : path === "/usr/share/doc/libc6/copyright"
          ? null
          : `copyright of ${path.split("/")[4]}\n`,
    realPath: (path) =>
      path
        .replace("/usr/lib/gcc/x86_64-linux-gnu/12/../../../", "/usr/lib/")
        .replace(/libgtk-3\.so$/, "libgtk-3.so.0.2406.32")
        .replace(/libglib-2\.0\.so$/, "libglib-2.0.so.0.7400.6")
        .replace(/libX11\.so$/, "libX11.so.6.4.0")
        .replace(/libstdc\+\+\.so\.6$/, "libstdc++.so.6.0.30"),
    linkTarget: (path) => (path === "/usr/share/doc/libstdc++6" ? "gcc-12-base" : null),
  };
}

const roots: string[] = [];
afterAll(() => roots.forEach((root) => rmSync(root, { recursive: true, force: true })));

describe("the notices text", () => {
  it("lays out the web and native packages and each licence text once", () => {
    const root = fixtureProject();
    roots.push(root);
    const sys = cannedSystem([]);
    const native = nativePackages(["libgtk-3-0", "libstdc++6", "libc6"], sys);
    const rule = "-".repeat(78);
    const frame = (title: string) => `${"=".repeat(78)}\n${title}\n${"=".repeat(78)}`;
    expect(noticesText(webPackages(root), native)).toBe(
      [
        frame("Open-source notices / Лицензии открытых компонентов"),
        "Quillet contains the open-source components listed below. The license texts\n" +
          "that follow are their authors' own and stay in the language they wrote them in.",
        "В Quillet входят открытые компоненты, перечисленные ниже. Тексты лицензий —\n" +
          "авторские и приводятся на том языке, на котором их написали авторы.",
        frame("Web interface packages / Пакеты веб-интерфейса"),
        [
          "alpha — 1.0.0 — MIT — https://alpha.test",
          "beta — 2.0.0 — MIT — https://git.test/beta",
          "gamma — 3.0.0 — ISC — https://www.npmjs.com/package/gamma",
          "gamma — 4.0.0 — ISC — https://www.npmjs.com/package/gamma",
          "    no license file in the package; its license is named above",
        ].join("\n"),
        frame("Native host packages (Debian) / Пакеты программы (Debian)"),
        [
          "libgtk-3-0 — 1.10 — LGPL-2+ — https://libgtk-3-0.test",
          "libstdc++6 — 1.10 — see the copyright file — https://libstdc++6.test",
          "    no license file of its own: its documentation folder is that of gcc-12-base",
          "libc6 — 1.5 — see the package — https://tracker.debian.org/pkg/libc6",
          "    no copyright file installed",
        ].join("\n"),
        frame("License texts / Тексты лицензий"),
        [
          `${rule}\nalpha 1.0.0 (LICENSE)\nbeta 2.0.0 (license.md)\n${rule}\n${MIT.trim()}`,
          `${rule}\ngamma 3.0.0 (COPYING)\n${rule}\nISC text`,
          `${rule}\nlibgtk-3-0 1.10 (copyright)\n${rule}\n${COPYRIGHT_GTK.trim()}`,
          `${rule}\nlibstdc++6 1.10 (copyright)\n${rule}\ncopyright of libstdc++6`,
        ].join("\n\n"),
      ].join("\n\n") + "\n",
    );
  });

  it("reads the host's linked modules from its CMake file, not the test tools'", () => {
    expect(hostBuild(CMAKE)).toEqual({
      modules: ["glib-2.0", "gtk+-3.0", "x11", "xi"],
      cmakePackages: ["nlohmann_json"],
      dataPackages: ["ca-certificates"],
    });
  });

  it("finds the Debian packages of the linked libraries, the C++ runtime and the compiled-in headers", () => {
    const calls: string[][] = [];
    const names = hostPackageNames(hostBuild(CMAKE), cannedSystem(calls));
    expect(names).toEqual([
      "ca-certificates",
      "libc6",
      "libgcc-s1",
      "libglib2.0-0",
      "libgtk-3-0",
      "libstdc++6",
      "libx11-6",
      "nlohmann-json3-dev",
    ]);
    expect(calls[0]).toEqual(["pkg-config", "--libs-only-l", "glib-2.0", "gtk+-3.0", "x11", "xi"]);
  });

  it("refuses to go on when pkg-config knows none of the host's modules", () => {
    const canned = cannedSystem([]);
    const missing: System = {
      ...canned,
      run: (command, args) => (command === "pkg-config" ? "" : canned.run(command, args)),
    };
    expect(() => hostPackageNames(hostBuild(CMAKE), missing)).toThrow(
      /pkg-config finds no libraries for glib-2\.0 gtk\+-3\.0/,
    );
  });

  it.each([
    ["the Files: * paragraph", COPYRIGHT_GTK, "LGPL-2+"],
    ["a later Files: * paragraph", "Format: x\n\nFiles: src/*\nLicense: MIT\n\nFiles: *\nLicense: GPL-2\n", "GPL-2"],
    ["free text", "This is the Debian package of libfoo.\nIt is under the GPL.\n", "see the copyright file"],
    [
      "a Files: * paragraph with the licence's text under its name",
      "Format: x\n\nFiles: *\nLicense: MIT\n Permission is hereby granted, free of charge\n",
      "MIT",
    ],
    ["free text whose License sentence goes on over several lines", COPYRIGHT_FREE_FORM, FREE_FORM_LICENSE],
    ["a free-form License line alone", "Packaged by someone.\n\nLicense: GPL-2+\n\nCopyright: 2001\n", "GPL-2+"],
  ])("takes the licence of %s", (_, text, license) => {
    expect(copyrightLicense(text)).toBe(license);
  });
});
