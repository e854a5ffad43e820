/*
 * Builds the document-start script through which a page calls the host and hears its events. In
 * the script, `invoke` picks one of three routes: a long text alone as a request body with the
 * rest in a header, the whole message as a request body, or a script message. All three come back
 * as answer text that one block unpacks into a value or a thrown error. Events run the other way:
 * the host calls `deliver` with a listener id, and `listeners` and `early`, shared with `listen`
 * and `unlisten`, decide whether the payload is handed over or held.
 */
#include "core/bridge/page_script.h"

#include "core/bridge/bridge_dispatch.h"
#include "core/random.h"
#include "core/result.h"

namespace quillet::shell {

// Each call draws a new key, so the caller has to keep one result and pass that same text to
// bridge_script; a page built from a second call would send a different key with its messages.
std::string random_invoke_key() { return random_hex(32); }

// Strings enter the script through dump_json, which makes each a quoted literal, so a quote or
// backslash in a label cannot end it early. `services_json` is quoted the same way and parsed in
// the page; if it is not valid JSON, the script throws before either global is defined. fetch,
// postMessage and the JSON functions are captured first, so a page that reassigns them later does
// not change what the bridge uses. As an example of slicing, a body of 10,000,000 units is encoded
// as 0 to 4,194,304, on to 8,388,608, then the rest, each cut moving back one unit if it would
// split a pair.
std::string bridge_script(const std::string& invoke_key, const std::string& label,
                          const std::string& services_json) {
  // Events may arrive before `listen` has learnt its id (held events are handed over while the
  // subscription is made); they wait in `early` until the id is known.
  return R"JS((() => {
  const key = )JS" +
         dump_json(invoke_key) + R"JS(;
  const label = )JS" +
         dump_json(label) + R"JS(;
  const freezeAll = (value) => {
    if (value !== null && typeof value === "object") Object.values(value).forEach(freezeAll);
    return Object.freeze(value);
  };
  const services = freezeAll(JSON.parse()JS" +
         dump_json(services_json) + R"JS());
  const handler = window.webkit.messageHandlers.)JS" +
         std::string(kBridgeHandlerName) + R"JS(;
  const post = handler.postMessage.bind(handler);
  const fetchPage = window.fetch.bind(window);
  const readPath = )JS" +
         dump_json(kFileReadPath) + R"JS(;
  const keyHeader = )JS" +
         dump_json(kFileReadKeyHeader) + R"JS(;
  const writePath = )JS" +
         dump_json(kFileWritePath) + R"JS(;
  const callPath = )JS" +
         dump_json(kCallPath) + R"JS(;
  const messageHeader = )JS" +
         dump_json(kCallMessageHeader) + R"JS(;
  const requestBytes = )JS" +
         std::to_string(BridgeDispatcher::kMainThreadMessageBytes) + R"JS(;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const maxBytes = )JS" +
         std::to_string(BridgeDispatcher::kMaxMessageBytes) + R"JS(;
  const bulkAnswers = new Set(["notes|read", "fs|read_text_file"]);
  // The rest of a message sent beside its large text, as a header.
  const headerBytes = 16384;
  const listeners = new Map();
  const early = new Map();
  // The message travels as its JSON text: a string crosses to the host as it is, while a value
  // nested deep enough takes the page's process down on its way. The host checks the text's
  // size and nesting again before it parses it.
  // A long body is turned into UTF-8 here a slice at a time, the page's other work running between
  // the slices: handed to fetch as one string, a 50 MB note was converted in one hold of the page
  // of half a second. The bytes are the same.
  const Utf8 = TextEncoder;
  const later = setTimeout.bind(window);
  const sliceChars = )JS" +
         std::to_string(kBodySliceChars) + R"JS(;
  const bodyBytes = async (text) => {
    if (typeof text !== "string" || text.length <= sliceChars) return text;
    const utf8 = new Utf8();
    const parts = [];
    let size = 0;
    for (let at = 0; at < text.length; ) {
      let end = Math.min(text.length, at + sliceChars);
      // Never between the two halves of a surrogate pair.
      if (end < text.length && (text.charCodeAt(end - 1) & 0xfc00) === 0xd800) end -= 1;
      const part = utf8.encode(text.slice(at, end));
      parts.push(part);
      size += part.length;
      at = end;
      await new Promise((resolve) => later(resolve, 0));
    }
    const bytes = new Uint8Array(size);
    let offset = 0;
    for (const part of parts) {
      bytes.set(part, offset);
      offset += part.length;
    }
    return bytes;
  };
  const request = (text, headers) =>
    bodyBytes(text)
      .then((body) =>
        fetchPage(callPath, { method: "POST", headers: { [keyHeader]: key, ...headers }, body, cache: "no-store" }),
      )
      .then(async (response) => {
        if (!response.ok) throw await response.text();
        return response.text();
      });
  // The one text argument of a file operation long enough to travel alone, if there is one.
  const largeText = (cmd, args) => {
    if (!/^(fs|notes)\|/.test(cmd) || args === null || typeof args !== "object" || Array.isArray(args)) return null;
    const long = Object.keys(args).filter((name) => typeof args[name] === "string" && args[name].length > requestBytes);
    return long.length === 1 ? long[0] : null;
  };
  const invoke = (cmd, args) => {
    cmd = String(cmd);
    const tooLarge = () => Promise.reject()JS" +
         dump_json(BridgeDispatcher::kTooLarge) + R"JS();
    const unserializable = (e) => Promise.reject(e instanceof RangeError ? )JS" +
         dump_json(BridgeDispatcher::kTooDeep) + R"JS( : String(e && e.message));
    let sent;
    const body = largeText(cmd, args);
    if (body !== null) {
      // Its text goes as the body and the rest of the message in a header: turning a whole note
      // into JSON text held the page for seconds, and the host would parse it back.
      if (args[body].length > maxBytes) return tooLarge();
      const rest = {};
      for (const name of Object.keys(args)) if (name !== body) rest[name] = args[name];
      let head;
      try {
        head = encodeURIComponent(stringify({ key, cmd, args: rest, body }));
      } catch (e) {
        return unserializable(e);
      }
      if (head.length <= headerBytes) sent = request(args[body], { [messageHeader]: head });
    }
    if (!sent) {
      let text;
      try {
        text = stringify({ key, cmd, args: args === undefined ? {} : args });
      } catch (e) {
        return unserializable(e);
      }
      if (text.length > maxBytes) return tooLarge();
      // A large message, or a call whose answer may be a whole file, goes as a request's body: the
      // host then neither converts nor copies it on its main thread, and the answer streams back.
      sent = text.length > requestBytes || bulkAnswers.has(cmd) ? request(text, {}) : post(text);
    }
    return sent.then((answerText) => {
      let answer;
      try { answer = parse(answerText); } catch { answer = null; }
      if (answer && answer.ok === true) return answer.value;
      // A failure is its bare text, or for the note operations {code, message, …fields}.
      const error = answer ? answer.error : undefined;
      if (typeof error === "string") throw error;
      if (error !== null && typeof error === "object" && typeof error.code === "string") throw error;
      throw "no answer";
    });
  };
  // A file's bytes come as the body of a request to the app's own origin, not as Base64 inside a
  // JSON answer: the host streams the file, and nothing on the way holds it as text. The answer is
  // checked against the same grant and folders as "fs|read_file"; a refusal rejects with its text.
  const readFile = (path) =>
    fetchPage(readPath + "?path=" + encodeURIComponent(String(path)), {
      headers: { [keyHeader]: key },
      cache: "no-store",
    }).then(async (response) => {
      if (response.ok) return new Uint8Array(await response.arrayBuffer());
      throw await response.text();
    });
  // Bytes to a file as a request's body, with the same grant and folders as "fs|write_file".
  const writeFile = (path, bytes) =>
    fetchPage(writePath + "?path=" + encodeURIComponent(String(path)), {
      method: "POST",
      headers: { [keyHeader]: key },
      body: bytes,
      cache: "no-store",
    }).then(async (response) => {
      if (!response.ok) throw await response.text();
    });
  const call = (handler, payload) => {
    try { handler(payload); } catch (e) { queueMicrotask(() => { throw e; }); }
  };
  const deliver = (id, text) => {
    let payload;
    try { payload = parse(text); } catch { return; }
    const h = listeners.get(id);
    if (h) return call(h, payload);
    if (!early.has(id)) early.set(id, []);
    early.get(id).push(payload);
  };
  const listen = (event, h, target) =>
    invoke("event|listen", target === undefined ? { event } : { event, target }).then((id) => {
      listeners.set(id, h);
      const waiting = early.get(id) || [];
      early.delete(id);
      for (const payload of waiting) call(h, payload);
      return id;
    });
  const unlisten = (event, id) => {
    listeners.delete(id);
    early.delete(id);
    return invoke("event|unlisten", { event, id }).then(() => undefined);
  };
  const emit = (event, payload) => invoke("event|emit", { event, payload }).then(() => undefined);
  const emitTo = (target, event, payload) =>
    invoke("event|emit_to", { target, event, payload }).then(() => undefined);
  const fixed = (name, value) =>
    Object.defineProperty(window, name, { value, writable: false, configurable: false, enumerable: false });
  fixed("__QUILLET_EVENT__", deliver);
  fixed("__QUILLET__", Object.freeze({ label, services, invoke, readFile, writeFile, listen, unlisten, emit, emitTo }));
})();)JS";
}

}  // namespace quillet::shell
