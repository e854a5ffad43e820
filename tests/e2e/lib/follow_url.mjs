// A stand-in web browser for end-to-end tests: opens the address it is given like a plain HTTP
// client, following redirects, and appends what it got to browser.log in HOME.
import { appendFileSync } from "node:fs";
import path from "node:path";

const url = process.argv[2] ?? "";
const log = path.join(process.env.HOME ?? "/tmp", "browser.log");
try {
  const reply = await fetch(url, { redirect: "follow" });
  const entry = { url, final: reply.url, status: reply.status, body: await reply.text() };
  appendFileSync(log, JSON.stringify(entry) + "\n");
} catch (error) {
  appendFileSync(log, JSON.stringify({ url, error: String(error) }) + "\n");
}
