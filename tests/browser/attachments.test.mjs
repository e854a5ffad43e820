// Attachments in the note editor of the plain web page: pasted files, picture sizes, the audio
// player's remove button, a dragged picture link, the picture overlay, and opening a stored file
// (a viewable kind in a new tab, anything else only as a download).
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { deflateSync } from "node:zlib";
import { startSession } from "./lib/harness.mjs";

let session;
before(async () => {
  session = await startSession();
});
after(async () => session?.close());

// A 2 × 1 PNG.
const PNG_BASE64 =
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAYAAAD0In+KAAAAEUlEQVR4nGP4z8DwHwQZYAwAMvMF+6F5JZMAAAAASUVORK5CYII=";
const stored = (base64) => `data:application/octet-stream;base64,${base64}`;
const HTML_BASE64 = Buffer.from("<!doctype html><script>document.title = 'ran'</script>").toString("base64");

/** The notes window on the inbox holding `text`, with stored files, in English. */
async function open(text, files = {}) {
  const context = await session.browser.newContext({ viewport: { width: 1000, height: 700 }, acceptDownloads: true });
  const seeded = { "note:Входящие": text };
  for (const [path, base64] of Object.entries(files)) seeded[`file:${path}`] = stored(base64);
  await context.addInitScript((items) => {
    if (localStorage.getItem("quillet:prefs")) return;
    localStorage.setItem("quillet:prefs", JSON.stringify({ errorReportsAsked: true, language: "en" }));
    for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
  }, seeded);
  const page = await session.page("index.html", context);
  await page.waitForSelector(".note-editor .cm-content");
  return page;
}

const doc = (page) =>
  page.evaluate(() => document.querySelector(".note-editor .cm-content").cmTile.view.state.doc.toString());

const pictures = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll(".cm-attachment-image img")].map((img) => img.getAttribute("width")),
  );

test("two pictures named image.png pasted at once get two paths, linked on one line of their own", async () => {
  const page = await open("Trip notes");
  await page.click(".note-editor .cm-content");
  await page.keyboard.press("End");
  await page.evaluate((base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const data = new DataTransfer();
    data.items.add(new File([bytes], "image.png", { type: "image/png" }));
    data.items.add(new File([bytes], "image.png", { type: "image/png" }));
    const content = document.querySelector(".note-editor .cm-content");
    content.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
  }, PNG_BASE64);
  await page.waitForFunction(() => document.querySelectorAll(".cm-attachment-image").length === 2);
  const lines = (await doc(page)).split("\n");
  assert.equal(lines[0], "Trip notes");
  const links = [...lines[1].matchAll(/!\[Screenshot\]\((\.files\/[^)]+)\)/g)].map((m) => m[1]);
  assert.equal(links.length, 2, lines[1]);
  assert.notEqual(links[0], links[1]);
  for (const link of links) assert.match(link, /^\.files\/\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d-Screenshot(-2)?\.png$/);
  const kept = await page.evaluate((paths) => paths.map((p) => localStorage.getItem(`file:${p}`)), links);
  assert.deepEqual(kept, [stored(PNG_BASE64), stored(PNG_BASE64)]);
});

test("the size buttons rewrite the picture's width; S takes the suffix away", async () => {
  const page = await open("Plan\n![Plan](.files/p.png)", { ".files/p.png": PNG_BASE64 });
  await page.waitForSelector(".cm-attachment-image img");
  assert.deepEqual(await pictures(page), ["160"]);
  await page.click(".cm-attachment-image img");
  const button = (label) => page.locator(".cm-image-tools button", { hasText: label }).first();
  await button("M").dispatchEvent("mousedown");
  assert.equal(await doc(page), "Plan\n![Plan|320](.files/p.png)");
  await page.waitForFunction(() => document.querySelector(".cm-attachment-image img")?.getAttribute("width") === "320");
  await page.click(".cm-attachment-image img");
  await button("S").dispatchEvent("mousedown");
  assert.equal(await doc(page), "Plan\n![Plan](.files/p.png)");
});

test("the audio player's × removes its link with the line break before it", async () => {
  const page = await open("Call notes\n[🎙 memo](.files/memo.m4a)", { ".files/memo.m4a": "AAAA" });
  await page.waitForSelector(".cm-attachment-audio-remove");
  await page.locator(".cm-attachment-audio-remove").dispatchEvent("mousedown");
  assert.equal(await doc(page), "Call notes");
});

test("a picture link dragged onto another line moves there", async () => {
  const page = await open("![Plan](.files/p.png)\nTarget line", { ".files/p.png": PNG_BASE64 });
  await page.waitForSelector(".cm-attachment-image img");
  await page.evaluate(() => {
    const img = document.querySelector(".cm-attachment-image img");
    const data = new DataTransfer();
    img.dispatchEvent(new DragEvent("dragstart", { dataTransfer: data, bubbles: true, cancelable: true }));
    const line = document.querySelectorAll(".note-editor .cm-line")[1];
    const range = document.createRange();
    range.selectNodeContents(line);
    const rects = range.getClientRects();
    const end = rects[rects.length - 1];
    const at = { clientX: end.right - 1, clientY: (end.top + end.bottom) / 2 };
    const content = document.querySelector(".note-editor .cm-content");
    content.dispatchEvent(new DragEvent("dragover", { dataTransfer: data, bubbles: true, cancelable: true, ...at }));
    content.dispatchEvent(new DragEvent("drop", { dataTransfer: data, bubbles: true, cancelable: true, ...at }));
  });
  // The link leaves its line empty behind it: only spaces next to a link go with it.
  assert.equal(await doc(page), "\nTarget line ![Plan](.files/p.png)");
});

test("the overlay steps through the note's pictures without wrapping, swallows keys and closes on Space", async () => {
  const files = { ".files/a.png": PNG_BASE64, ".files/b.png": PNG_BASE64, ".files/c.png": PNG_BASE64 };
  const text = "![a](.files/a.png) ![b](.files/b.png) ![c](.files/c.png)\nText";
  const page = await open(text, files);
  await page.waitForFunction(() => document.querySelectorAll(".cm-attachment-image img").length === 3);
  await page.dblclick(".cm-attachment-image img >> nth=0");
  await page.waitForSelector(".image-preview");
  const state = () =>
    page.evaluate(() => ({
      caption: document.querySelector(".image-preview-bar span").textContent,
      prev: document.querySelector(".image-preview-arrow.is-prev").disabled,
      next: document.querySelector(".image-preview-arrow.is-next").disabled,
    }));
  assert.deepEqual(await state(), { caption: "a · 1 / 3", prev: true, next: false });
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  await page.keyboard.press("ArrowRight");
  assert.deepEqual(await state(), { caption: "c · 3 / 3", prev: false, next: true });
  await page.waitForFunction(() => document.querySelector(".image-preview img")?.naturalWidth === 2);
  await page.keyboard.type("xy");
  await page.keyboard.press("Backspace");
  await page.keyboard.press("Space");
  assert.equal(await page.locator(".image-preview").count(), 0);
  assert.equal(await doc(page), text, "no key reached the note");
});

test("opening a picture shows it in a new tab; an HTML file only downloads", async () => {
  const page = await open("[📎 page](.files/page.html)\n![a](.files/a.png)", {
    ".files/a.png": PNG_BASE64,
    ".files/page.html": HTML_BASE64,
  });
  await page.waitForSelector(".cm-attachment-image img");
  await page.dblclick(".cm-attachment-image img");
  const [tab] = await Promise.all([page.context().waitForEvent("page"), page.click(".image-preview-bar button")]);
  await tab.waitForLoadState();
  assert.match(tab.url(), /^blob:/);
  assert.equal(await tab.evaluate(() => document.contentType), "image/png");
  await page.keyboard.press("Escape");

  const pagesBefore = page.context().pages().length;
  const [download] = await Promise.all([
    page.waitForEvent("download"),
    page.locator(".cm-attachment-file").dispatchEvent("mousedown"),
  ]);
  assert.equal(download.suggestedFilename(), "page.html");
  const bytes = await download.createReadStream().then(
    (stream) =>
      new Promise((resolve) => {
        const chunks = [];
        stream.on("data", (c) => chunks.push(c));
        stream.on("end", () => resolve(Buffer.concat(chunks).toString("base64")));
      }),
  );
  assert.equal(bytes, HTML_BASE64);
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(page.context().pages().length, pagesBefore, "no tab opened for the HTML file");
});

/** A grey PNG of the given size (8-bit greyscale, rows unfiltered). */
function greyPng(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc32 = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([length, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth; colour type 0 (grey), no interlace
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width, 0x80)]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", pixels),
    chunk("IEND", Buffer.alloc(0)),
  ]).toString("base64");
}

test("the overlay fits a tall or wide picture above its caption bar and between the arrows", async () => {
  const files = { ".files/tall.png": greyPng(40, 3000), ".files/wide.png": greyPng(3000, 40) };
  const page = await open("![tall](.files/tall.png) ![wide](.files/wide.png)", files);
  await page.waitForFunction(() => document.querySelectorAll(".cm-attachment-image img").length === 2);
  await page.dblclick(".cm-attachment-image img >> nth=0");
  for (const name of ["tall", "wide"]) {
    await page.waitForFunction(
      (n) =>
        document.querySelector(".image-preview-bar span")?.textContent.startsWith(n) &&
        document.querySelector(".image-preview img")?.complete &&
        document.querySelector(".image-preview img").naturalWidth > 0,
      name,
    );
    const boxes = await page.evaluate(() => {
      const box = (selector) => document.querySelector(selector).getBoundingClientRect().toJSON();
      return {
        img: box(".image-preview img"),
        bar: box(".image-preview-bar"),
        prev: box(".image-preview-arrow.is-prev"),
        next: box(".image-preview-arrow.is-next"),
      };
    });
    assert.ok(boxes.img.bottom <= boxes.bar.top, `${name}: ${JSON.stringify(boxes)}`);
    assert.ok(boxes.img.top >= 0, `${name}: ${JSON.stringify(boxes)}`);
    assert.ok(
      boxes.img.left >= boxes.prev.right && boxes.img.right <= boxes.next.left,
      `${name}: ${JSON.stringify(boxes)}`,
    );
    await page.keyboard.press("ArrowRight");
  }
});
