// Starts the speech-to-text fake (stt_server.py) for node tests, with a CA and a certificate
// for 127.0.0.1 made for the run by the openssl tool.
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { makeTestCertificates } from "./certificates.mjs";

const here = import.meta.dirname;

/** { url(path), ca (PEM file), records(), close() }; the bearer token picks the scenario (before an optional "#"). */
export async function startSttFake() {
  const dir = mkdtempSync(path.join(os.tmpdir(), "quillet-stt-"));
  makeTestCertificates(dir);
  const log = path.join(dir, "log.jsonl");
  // Debian's interpreter, which has python3-websockets, ahead of any other on the PATH.
  const python = existsSync("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const child = spawn(
    python,
    [
      path.join(here, "stt_server.py"),
      "--cert",
      path.join(dir, "server.pem"),
      "--key",
      path.join(dir, "server.key"),
      "--log",
      log,
    ],
    { stdio: ["ignore", "pipe", "inherit"] },
  );
  const port = await new Promise((resolve, reject) => {
    let out = "";
    child.stdout.on("data", (chunk) => {
      out += chunk;
      const found = /PORT (\d+)/.exec(out);
      if (found) resolve(Number(found[1]));
    });
    child.on("exit", (code) => reject(new Error(`the speech fake ended (${code})`)));
  });
  return {
    port,
    ca: path.join(dir, "ca.pem"),
    url: `wss://127.0.0.1:${port}/transcribe-websocket`,
    records() {
      if (!existsSync(log)) return [];
      return readFileSync(log, "utf8")
        .split("\n")
        .filter(Boolean)
        .map((line) => JSON.parse(line));
    },
    async close() {
      child.kill("SIGTERM");
      await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.on("exit", resolve)));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
