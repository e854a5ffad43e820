// Runs a TypeScript module of the repository under Node through Vite's module loader, so
// benchmarks and scripts can import the UI's sources as they are.
//   node tools/run-ts.mjs bench/search.bench.ts
import path from "node:path";
import { createServer } from "vite";

const file = process.argv[2];
if (!file) {
  console.error("usage: node tools/run-ts.mjs <file.ts>");
  process.exit(2);
}
const server = await createServer({
  configFile: false,
  root: process.cwd(),
  logLevel: "error",
  server: { middlewareMode: true, hmr: false },
  appType: "custom",
});
try {
  await server.ssrLoadModule("/" + path.relative(process.cwd(), path.resolve(file)));
} finally {
  await server.close();
}
