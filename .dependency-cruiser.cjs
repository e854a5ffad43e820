/**
 * The web UI's layers, lowest first; a module imports only from its own layer or a lower one,
 * and no import cycle is allowed:
 *   model     calc/, tables/, model/   pure data and logic: no React, no platform
 *   platform  platform/                the Platform interface, its host and web implementations, the bridge
 *   kit       kit/                     components and hooks shared by every window
 *   feature   editor/, notes/, …       one folder per feature; features do not import each other
 *   app       app/, the page entries   boot, window roots, the windows themselves (main.tsx, quick.tsx, preview.tsx)
 * Checked by `make test` (tools/test-all.sh) with `npx depcruise ui/src`.
 */
const model = "^ui/src/(calc|tables|model)/";
const platform = "^ui/src/platform/";
const kit = "^ui/src/kit/";
const feature = "^ui/src/(?!calc/|tables/|model/|platform/|kit/|app/|[^/]+\\.tsx$|styles/)([^/]+)/";
const app = "^ui/src/(app/|[^/]+\\.tsx$)";

module.exports = {
  forbidden: [
    {
      name: "no-circular",
      severity: "error",
      comment: "Import cycles make load order decide what works.",
      from: {},
      to: { circular: true },
    },
    {
      name: "model-stays-pure",
      severity: "error",
      from: { path: model },
      to: { path: [platform, kit, feature, app, "^node_modules/react"] },
    },
    {
      name: "platform-below-kit",
      severity: "error",
      from: { path: platform },
      to: { path: [kit, feature, app, "^node_modules/react"] },
    },
    { name: "kit-below-features", severity: "error", from: { path: kit }, to: { path: [feature, app] } },
    { name: "features-below-app", severity: "error", from: { path: feature }, to: { path: app } },
    {
      name: "features-apart",
      severity: "error",
      comment: "A feature reaches another one through the app or a lower layer.",
      from: { path: feature },
      to: { path: "^ui/src/([^/]+)/", pathNot: ["^ui/src/$1/", model, platform, kit, app] },
    },
    {
      name: "no-unresolvable",
      severity: "error",
      comment: "Modules that the build makes (virtual:…) exist only inside Vite.",
      from: {},
      to: { couldNotResolve: true, pathNot: "^virtual:" },
    },
  ],
  options: {
    tsConfig: { fileName: "tsconfig.json" },
    tsPreCompilationDeps: true,
    doNotFollow: { path: "node_modules" },
    exclude: { path: "\\.css$" },
  },
};
