// @vitest-environment jsdom
import type { EditorView } from "@codemirror/view";
import { afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { setUiLanguage } from "../model/settings";
import { ATTACHMENT_TOO_LARGE, createWebPlatform, type PreviewImage } from "../platform";
import { LINK_DRAG_TYPE, playerClock } from "./attachmentWidgets";
import { createEditorFiles, type EditorFiles } from "./editorFiles";
import { mountEditor } from "./editorTesting";
import { pasteFiles } from "./pasteFiles";

let view: EditorView | null = null;
beforeAll(() => setUiLanguage("en"));
afterEach(() => {
  view?.destroy();
  view = null;
  localStorage.clear();
});

function recordingFiles(overrides: Partial<EditorFiles> = {}) {
  const calls = { open: [] as string[], preview: [] as [PreviewImage[], number][], saved: [] as string[] };
  const files: EditorFiles = {
    save: async (name) => {
      calls.saved.push(name);
      return `.files/${calls.saved.length}-${name}`;
    },
    clipboardImage: null,
    url: async () => "",
    open: (path) => void calls.open.push(path),
    preview: (images, index) => void calls.preview.push([images, index]),
    ...overrides,
  };
  return { files, calls };
}

function mount(doc: string, files: EditorFiles) {
  const editor = mountEditor(doc, [], undefined, { files });
  view = editor.view;
  return editor.view;
}

function press(el: Element) {
  const event = new MouseEvent("mousedown", { bubbles: true, cancelable: true, button: 0 });
  el.dispatchEvent(event);
  return event;
}

// jsdom's File cannot give its bytes; this is what the paste reads of a file.
const file = (name: string, type = "image/png") => ({ name, type, arrayBuffer: async () => new ArrayBuffer(3) });

describe("pasteFiles", () => {
  test("two pictures both called image.png get two stored names and share one line", async () => {
    const platform = createWebPlatform(null);
    const v = mount("Lunch 12|", createEditorFiles(platform, null));
    await pasteFiles(v, [file("image.png"), file("image.png", "image/jpeg")], createEditorFiles(platform, null));
    const [line1, line2, line3] = v.state.doc.toString().split("\n");
    expect(line1).toBe("Lunch 12");
    const links = line2.match(/!\[Screenshot\]\((\.files\/[^)]+)\)/g) ?? [];
    expect(links).toHaveLength(2);
    const paths = links.map((l) => l.slice(l.indexOf("(") + 1, -1));
    expect(new Set(paths).size).toBe(2);
    expect(paths[0]).toMatch(/^\.files\/\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d-Screenshot\.png$/);
    expect(paths[1]).toMatch(/-Screenshot\.jpeg$/);
    expect(line3).toBe("");
    expect(v.state.selection.main.head).toBe(v.state.doc.length);
  });

  test("keeps a file's own name and links other kinds as chips or recordings", async () => {
    const { files, calls } = recordingFiles();
    const v = mount("|", files);
    await pasteFiles(v, [file("Invoice [March].pdf", "application/pdf"), file("memo.m4a", "audio/mp4")], files);
    expect(calls.saved).toEqual(["Invoice [March].pdf", "memo.m4a"]);
    expect(v.state.doc.toString()).toBe(
      "[📎 Invoice March](.files/1-Invoice [March].pdf) [🎙 memo](.files/2-memo.m4a)\n",
    );
  });

  test("a failed save inserts nothing, not even the files saved before it", async () => {
    const { files } = recordingFiles();
    let n = 0;
    const failing = {
      ...files,
      save: (name: string, bytes: Uint8Array) =>
        ++n === 2 ? Promise.reject(new Error("disk full")) : files.save(name, bytes),
    };
    const v = mount("text|", failing);
    await expect(pasteFiles(v, [file("a.png"), file("b.png")], failing)).rejects.toThrow("disk full");
    expect(v.state.doc.toString()).toBe("text");
  });
});

describe("a picture on the clipboard that the page gets as no file", () => {
  function paste(v: EditorView, entries: Record<string, string>) {
    const event = new Event("paste", { bubbles: true, cancelable: true });
    const data = { files: [], getData: (type: string) => entries[type] ?? "" };
    Object.defineProperty(event, "clipboardData", { value: data });
    v.contentDOM.dispatchEvent(event);
    return event.defaultPrevented;
  }

  test("is read from the host and stored as a screenshot", async () => {
    const png = new Uint8Array([137, 80, 78, 71]);
    let asked = 0;
    const stored: Uint8Array[] = [];
    const { files, calls } = recordingFiles({
      clipboardImage: async () => (asked++, png),
      save: async (name, bytes) => {
        calls.saved.push(name);
        stored.push(bytes);
        return `.files/1-${name}`;
      },
    });
    const v = mount("Lunch|", files);
    expect(paste(v, {})).toBe(true);
    await vi.waitFor(() => expect(v.state.doc.toString()).toBe("Lunch\n![Screenshot](.files/1-Screenshot.png)\n"));
    expect(asked).toBe(1);
    expect(calls.saved).toEqual(["Screenshot.png"]);
    expect([...stored[0]]).toEqual([...png]);
  });

  test.each([
    ["text on the clipboard", { "text/plain": "words" }],
    ["HTML on the clipboard", { "text/html": "<b>x</b>" }],
  ])("is not asked for with %s", (_name, entries) => {
    let asked = 0;
    const { files } = recordingFiles({ clipboardImage: async () => (asked++, null) });
    const v = mount("x|", files);
    paste(v, entries);
    expect(asked).toBe(0);
  });

  test("an empty clipboard inserts nothing", async () => {
    let asked = 0;
    const { files, calls } = recordingFiles({ clipboardImage: async () => (asked++, null) });
    const v = mount("x|", files);
    paste(v, {});
    await vi.waitFor(() => expect(asked).toBe(1));
    await Promise.resolve();
    expect(v.state.doc.toString()).toBe("x");
    expect(calls.saved).toEqual([]);
  });
});

describe("widgets", () => {
  test("a picture shows at its width and its size buttons rewrite the link", () => {
    const { files } = recordingFiles();
    const v = mount("|Plan ![Plan|320](.files/p.png) 5", files);
    const img = v.dom.querySelector(".cm-attachment-image img") as HTMLImageElement;
    expect(img.width).toBe(320);
    expect(img.alt).toBe("Plan");
    const buttons = [...v.dom.querySelectorAll(".cm-image-tools button")];
    expect(buttons.map((b) => b.textContent)).toEqual(["S", "M", "L", "🔍"]);
    expect(buttons.map((b) => b.classList.contains("is-on"))).toEqual([false, true, false, false]);
    expect(press(buttons[2]).defaultPrevented).toBe(true);
    expect(v.state.doc.toString()).toBe("Plan ![Plan|560](.files/p.png) 5");
    press(v.dom.querySelectorAll(".cm-image-tools button")[0]);
    expect(v.state.doc.toString()).toBe("Plan ![Plan](.files/p.png) 5");
    expect((v.dom.querySelector(".cm-attachment-image img") as HTMLImageElement).width).toBe(160);
  });

  test("a double-click previews every picture of the note from the one clicked", () => {
    const { files, calls } = recordingFiles();
    const v = mount("|![a](.files/a.png) [📎 f](.files/f.pdf)\n\n![b|320](.files/b.jpg)", files);
    const second = v.dom.querySelectorAll(".cm-attachment-image img")[1];
    second.dispatchEvent(new MouseEvent("dblclick", { bubbles: true }));
    expect(calls.preview).toEqual([
      [
        [
          { path: ".files/a.png", name: "a" },
          { path: ".files/b.jpg", name: "b" },
        ],
        1,
      ],
    ]);
  });

  test("a file chip opens its file", () => {
    const { files, calls } = recordingFiles();
    const v = mount("see [📎 bill](.files/bill.pdf)", files);
    const chip = v.dom.querySelector(".cm-attachment-file")!;
    expect(chip.textContent).toBe("📎 bill");
    press(chip);
    expect(calls.open).toEqual([".files/bill.pdf"]);
  });

  test.each([
    ["one\n[🎙 memo](.files/m.wav)", "one"],
    ["one [🎙 memo](.files/m.wav) two", "one two"],
  ])("the recording's × removes %j", (doc, after) => {
    const { files } = recordingFiles();
    const v = mount(doc, files);
    expect(v.dom.querySelector(".cm-attachment-audio-name")!.textContent).toBe("🎙 memo");
    expect(v.dom.querySelector("audio")!.preload).toBe("metadata");
    press(v.dom.querySelector(".cm-attachment-audio-remove")!);
    expect(v.state.doc.toString()).toBe(after);
  });

  test("the player shows the recording's length and the time played from the element's events", () => {
    const { files } = recordingFiles();
    const v = mount("[🎙 memo](.files/m.wav)", files);
    const audio = v.dom.querySelector("audio")!;
    const time = () => v.dom.querySelector(".cm-attachment-audio-time")!.textContent;
    const toggle = v.dom.querySelector<HTMLButtonElement>(".cm-attachment-audio-play")!;
    const seek = v.dom.querySelector<HTMLInputElement>(".cm-attachment-audio-seek")!;
    expect(time()).toBe("0:00 / --:--");
    expect(seek.disabled).toBe(true);
    const media = { duration: NaN, currentTime: 0, paused: true };
    for (const key of Object.keys(media) as (keyof typeof media)[]) {
      Object.defineProperty(audio, key, {
        get: () => media[key],
        set: (value) => ((media as Record<string, unknown>)[key] = value),
      });
    }
    const play = vi.fn(() => {
      media.paused = false;
      audio.dispatchEvent(new Event("play"));
      return Promise.resolve();
    });
    audio.play = play;
    media.duration = 3.02;
    audio.dispatchEvent(new Event("loadedmetadata"));
    expect(time()).toBe("0:00 / 0:03");
    expect(seek.disabled).toBe(false);
    press(toggle);
    expect(play).toHaveBeenCalledTimes(1);
    expect(toggle.getAttribute("aria-label")).toBe("Pause");
    media.currentTime = 1.7;
    audio.dispatchEvent(new Event("timeupdate"));
    expect(time()).toBe("0:01 / 0:03");
    expect(Number(seek.value)).toBeCloseTo(1.7);
    seek.value = "2.5";
    seek.dispatchEvent(new Event("input"));
    expect(media.currentTime).toBe(2.5);
  });

  test.each([
    [0, "0:00"],
    [59.99, "0:59"],
    [61, "1:01"],
    [3725, "62:05"],
    [Infinity, "--:--"],
    [NaN, "--:--"],
  ])("%s seconds show as %s", (seconds, shown) => {
    expect(playerClock(seconds)).toBe(shown);
  });

  test("a link outside the attachments folder stays text", () => {
    const { files } = recordingFiles();
    const v = mount("![x](files/x.png) [site](https://example.org)", files);
    expect(v.dom.querySelector(".cm-attachment-image, .cm-attachment-file, .cm-attachment-audio")).toBeNull();
  });

  test("a picture URL that fails leaves the picture empty", async () => {
    const url = vi.fn(() => Promise.reject(new Error("gone")));
    const { files } = recordingFiles({ url });
    const v = mount("![a](.files/a.png)", files);
    await Promise.resolve();
    expect(url).toHaveBeenCalledWith(".files/a.png");
    expect(v.dom.querySelector("img")!.getAttribute("src")).toBeNull();
    expect(v.dom.querySelector(".cm-attachment-file")).toBeNull();
  });

  test("a picture too large to show becomes the file's chip, which opens it", async () => {
    const url = vi.fn(() => Promise.reject(ATTACHMENT_TOO_LARGE));
    const { files, calls } = recordingFiles({ url });
    const v = mount("Plan ![Site plan](.files/plan.png) here", files);
    await vi.waitFor(() => expect(v.dom.querySelector(".cm-attachment-file")).not.toBeNull());
    expect(v.dom.querySelector(".cm-attachment-image img")).toBeNull();
    const chip = v.dom.querySelector(".cm-attachment-file")!;
    expect(chip.textContent).toBe("📎 Site plan");
    press(chip);
    expect(calls.open).toEqual([".files/plan.png"]);
    expect(v.state.doc.toString()).toBe("Plan ![Site plan](.files/plan.png) here");
  });
});

describe("dropping a dragged link", () => {
  function drop(v: EditorView, data: Record<string, string>) {
    const event = new Event("drop", { bubbles: true, cancelable: true }) as DragEvent;
    Object.defineProperty(event, "dataTransfer", {
      value: { types: Object.keys(data), files: [], getData: (t: string) => data[t] ?? "" },
    });
    v.contentDOM.dispatchEvent(event);
    return event;
  }

  test("a link drag from another editor changes nothing", () => {
    const { files } = recordingFiles();
    const v = mount("one ![a](.files/a.png) two", files);
    const event = drop(v, { [LINK_DRAG_TYPE]: JSON.stringify({ from: 4, to: 22 }) });
    expect(event.defaultPrevented).toBe(true);
    expect(v.state.doc.toString()).toBe("one ![a](.files/a.png) two");
  });
});
