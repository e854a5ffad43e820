// A stand-in for the maker's cloud API on 127.0.0.1, for unit, browser and end-to-end tests.
// Each path answers with what the test set for it; every request is recorded (with its
// Authorization header and body), so a test can count them and see what was sent.
import http from "node:http";

/**
 * An answer: { status = 200, json } or { status, text } for the body; { hang: true } never
 * answers; { cut: true, text } sends the head and part of the body, then drops the connection.
 */
export async function startCloudApiFake(answers = {}) {
  const routes = new Map(Object.entries(answers));
  const requests = [];
  const hanging = new Set();
  const server = http.createServer((req, res) => {
    // The app-scheme page is another origin: its calls need the preflight answered.
    res.setHeader("Access-Control-Allow-Origin", req.headers.origin ?? "*");
    res.setHeader("Access-Control-Allow-Headers", "authorization, content-type, x-orvane-app, x-orvane-version");
    res.setHeader("Access-Control-Allow-Methods", "GET, POST");
    if (req.method === "OPTIONS") return void res.writeHead(204).end();
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", () => {
      const path = new URL(req.url, "http://fake").pathname;
      const body = Buffer.concat(chunks).toString("utf8");
      requests.push({ method: req.method, path, headers: req.headers, body });
      let answer = routes.get(path) ?? { status: 404, json: { error: { type: "not_found" } } };
      if (typeof answer === "function") answer = answer({ method: req.method, path, headers: req.headers, body });
      if (answer.hang) return void hanging.add(res);
      const text = answer.text ?? JSON.stringify(answer.json ?? {});
      if (answer.cut) {
        res.writeHead(answer.status ?? 200, {
          "Content-Type": "application/json",
          "Content-Length": String(text.length + 100),
        });
        res.write(text.slice(0, Math.ceil(text.length / 2)));
        setTimeout(() => res.socket?.destroy(), 20);
        return;
      }
      res.writeHead(answer.status ?? 200, { "Content-Type": "application/json" });
      res.end(text);
    });
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    base: `${origin}/v1`,
    requests,
    /** Sets the answer of a path such as "/v1/cloud/config". */
    answer(path, value) {
      routes.set(path, value);
    },
    async close() {
      for (const res of hanging) res.socket?.destroy();
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}

/** A usable `cloud/config` reply. */
export const sampleProfile = () => ({
  version: 3,
  stt: { service: "soniox", model: "stt-rt-v3" },
  format: { short: "small-model", long: "large-model", method: "chat", minWords: 3, timeoutMs: 8000 },
  scenarios: [{ id: "plain", name: "Plain", instruction: "Fix punctuation." }],
  defaultScenario: "plain",
  limits: [{ id: "stt", unit: "seconds", used: 12.5, amount: 3600, uncapped: null, resetsAt: "2026-12-31T00:00:00Z" }],
  prompts: { format: "Расставь знаки.", marks: "" },
});

/** A usable chat reply with the given answer. */
export const chatReply = (content, finishReason = "stop") => ({
  choices: [{ index: 0, message: { role: "assistant", content }, finish_reason: finishReason }],
});
