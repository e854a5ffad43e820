/**
 * Attachment links shown as what they point at: a picture with its size tools, a file chip, or an
 * audio player. The links stay plain Markdown in the text; the widgets replace them on screen, one
 * atomic range each, and every action reads the link's place from the text at the moment it runs,
 * since a widget that was not redrawn may sit at another offset than when it was made.
 */
import { RangeSetBuilder, type EditorState, type Extension } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import {
  attachmentKind,
  attachmentRemovalRange,
  defaultImageWidth,
  imageLinkWithWidth,
  imageWidths,
  moveAttachmentLink,
  parseAttachmentLinks,
  type AttachmentLink,
} from "../calc";
import { texts } from "../model/settings";
import { isAttachmentTooLarge, type PreviewImage } from "../platform";
import type { EditorFiles } from "./editorFiles";
import { pasteFiles } from "./pasteFiles";
import { coverageChanged, rangesToDecorate, type DocRange } from "./coveredRanges";

/** The drag data type of a picture link moved inside a note: JSON {from, to}. */
export const LINK_DRAG_TYPE = "application/x-quillet-link";

// The view a link drag started in: offsets mean nothing in another note's text.
let dragSource: EditorView | null = null;

/** The attachment link that begins at `from` in the current text, if it is still there. */
function linkStartingAt(state: EditorState, from: number): AttachmentLink | null {
  const line = state.doc.lineAt(from);
  for (const link of parseAttachmentLinks(line.text)) {
    if (line.from + link.from === from) return { ...link, from, to: line.from + link.to };
  }
  return null;
}

function linkOfWidget(view: EditorView, dom: HTMLElement): AttachmentLink | null {
  let pos: number;
  try {
    pos = view.posAtDOM(dom);
  } catch {
    return null;
  }
  return linkStartingAt(view.state, pos);
}

/** Every picture of the note, in text order, and the place of the one starting at `from`. */
function notePictures(state: EditorState, from: number): { images: PreviewImage[]; index: number } {
  const images: PreviewImage[] = [];
  let index = 0;
  for (const link of parseAttachmentLinks(state.doc.toString())) {
    if (!link.image) continue;
    if (link.from === from) index = images.length;
    images.push({ path: link.path, name: link.name });
  }
  return { images, index };
}

function button(text: string, title: string, className?: string): HTMLButtonElement {
  const el = document.createElement("button");
  el.type = "button";
  el.textContent = text;
  el.title = title;
  if (className) el.className = className;
  return el;
}

/** Acts on a press without taking the focus from the editor. */
function onPress(el: HTMLElement, act: () => void) {
  el.addEventListener("mousedown", (event) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    act();
  });
}

abstract class AttachmentWidget extends WidgetType {
  constructor(
    readonly files: EditorFiles,
    readonly path: string,
    readonly name: string,
  ) {
    super();
  }

  eq(other: AttachmentWidget): boolean {
    return other.constructor === this.constructor && other.path === this.path && other.name === this.name;
  }

  ignoreEvent(): boolean {
    return true;
  }
}

export class ImageWidget extends AttachmentWidget {
  constructor(
    files: EditorFiles,
    path: string,
    name: string,
    readonly width: number | null,
  ) {
    super(files, path, name);
  }

  eq(other: AttachmentWidget): boolean {
    return super.eq(other) && (other as ImageWidget).width === this.width;
  }

  toDOM(view: EditorView): HTMLElement {
    const wrap = document.createElement("span");
    wrap.className = "cm-attachment-image";
    const img = document.createElement("img");
    img.alt = this.name;
    img.width = this.width ?? defaultImageWidth;
    img.draggable = true;
    this.files.url(this.path).then(
      (url) => {
        if (url) img.src = url;
      },
      (error) => {
        // Too large to show: the picture becomes the file's chip, which opens it.
        if (isAttachmentTooLarge(error)) wrap.replaceChildren(fileChip(this.files, this.path, this.name));
      },
    );

    const tools = document.createElement("span");
    tools.className = "cm-image-tools";
    tools.hidden = true;
    const current = this.width ?? defaultImageWidth;
    for (const { width, label } of imageWidths) {
      const size = button(label, texts().editor.imageSize(label), width === current ? "is-on" : undefined);
      onPress(size, () => {
        const link = linkOfWidget(view, wrap);
        if (!link) return;
        view.dispatch({
          changes: { from: link.from, to: link.to, insert: imageLinkWithWidth(link, width) },
          userEvent: "input.resize",
        });
      });
      tools.append(size);
    }
    const zoom = button("🔍", texts().editor.preview);
    onPress(zoom, () => openPreview());
    tools.append(zoom);
    wrap.append(img, tools);

    const outside = (event: Event) => {
      if (!wrap.contains(event.target as Node)) hideTools();
    };
    const hideTools = () => {
      tools.hidden = true;
      document.removeEventListener("mousedown", outside, true);
    };
    const openPreview = () => {
      hideTools();
      const link = linkOfWidget(view, wrap);
      const { images, index } = notePictures(view.state, link ? link.from : -1);
      if (images.length > 0) this.files.preview(images, index);
    };
    img.addEventListener("click", () => {
      if (!tools.hidden) return hideTools();
      tools.hidden = false;
      document.addEventListener("mousedown", outside, true);
    });
    img.addEventListener("dblclick", openPreview);
    img.addEventListener("dragstart", (event) => {
      const link = linkOfWidget(view, wrap);
      if (!link || !event.dataTransfer) return event.preventDefault();
      hideTools();
      dragSource = view;
      event.dataTransfer.clearData();
      event.dataTransfer.setData(LINK_DRAG_TYPE, JSON.stringify({ from: link.from, to: link.to }));
      event.dataTransfer.effectAllowed = "move";
    });
    img.addEventListener("dragend", () => {
      dragSource = null;
    });
    return wrap;
  }
}

function fileChip(files: EditorFiles, path: string, name: string): HTMLElement {
  const chip = document.createElement("span");
  chip.className = "cm-attachment-file";
  chip.textContent = "📎 " + name;
  chip.title = texts().editor.openFile(name);
  onPress(chip, () => files.open(path));
  return chip;
}

export class FileWidget extends AttachmentWidget {
  toDOM(): HTMLElement {
    return fileChip(this.files, this.path, this.name);
  }
}

export class AudioWidget extends AttachmentWidget {
  toDOM(view: EditorView): HTMLElement {
    const wrap = document.createElement("span");
    wrap.className = "cm-attachment-audio";
    const head = document.createElement("span");
    head.className = "cm-attachment-audio-head";
    const name = document.createElement("span");
    name.className = "cm-attachment-audio-name";
    name.textContent = "🎙 " + this.name;
    const remove = button("×", texts().editor.removeRecording, "cm-attachment-audio-remove");
    remove.setAttribute("aria-label", texts().editor.removeRecording);
    onPress(remove, () => {
      const link = linkOfWidget(view, wrap);
      if (link) {
        const range = attachmentRemovalRange(view.state.doc.toString(), link.from, link.to);
        view.dispatch({ changes: range, userEvent: "delete" });
      }
      view.focus();
    });
    head.append(name, remove);
    const audio = document.createElement("audio");
    audio.preload = "metadata";
    this.files.url(this.path).then(
      (url) => {
        if (url) audio.src = url;
      },
      () => undefined,
    );
    wrap.append(head, audioControls(audio));
    return wrap;
  }
}

/** Seconds as the player shows them: m:ss, or "--:--" while the length is unknown. */
export function playerClock(seconds: number): string {
  if (!Number.isFinite(seconds) || seconds < 0) return "--:--";
  const whole = Math.floor(seconds);
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, "0")}`;
}

/**
 * The player's own controls: play or pause, a position slider and the time played of the
 * whole. They follow the element's events alone; WebKitGTK's built-in controls kept showing
 * "--:--" and a spinner while a recording played.
 */
function audioControls(audio: HTMLAudioElement): HTMLElement {
  const words = texts().editor;
  const bar = document.createElement("span");
  bar.className = "cm-attachment-audio-player";
  const toggle = button("▶", words.playRecording, "cm-attachment-audio-play");
  const seek = document.createElement("input");
  seek.type = "range";
  seek.className = "cm-attachment-audio-seek";
  seek.min = "0";
  seek.step = "any";
  const time = document.createElement("span");
  time.className = "cm-attachment-audio-time";
  const show = () => {
    const length = audio.duration;
    const known = Number.isFinite(length) && length > 0;
    time.textContent = `${playerClock(audio.currentTime)} / ${known ? playerClock(length) : "--:--"}`;
    seek.max = known ? String(length) : "0";
    seek.value = String(known ? Math.min(audio.currentTime, length) : 0);
    seek.disabled = !known;
    const playing = !audio.paused && !audio.ended;
    toggle.textContent = playing ? "❚❚" : "▶";
    toggle.title = playing ? words.pauseRecording : words.playRecording;
    toggle.setAttribute("aria-label", toggle.title);
  };
  for (const type of ["loadedmetadata", "durationchange", "timeupdate", "play", "pause", "ended", "emptied"]) {
    audio.addEventListener(type, show);
  }
  onPress(toggle, () => {
    if (audio.paused || audio.ended) audio.play().catch(() => undefined);
    else audio.pause();
  });
  seek.setAttribute("aria-label", words.recordingPosition);
  seek.addEventListener("input", () => {
    audio.currentTime = Number(seek.value);
  });
  show();
  bar.append(toggle, seek, time, audio);
  return bar;
}

function widgetFor(files: EditorFiles, link: AttachmentLink): WidgetType {
  if (link.image) return new ImageWidget(files, link.path, link.name, link.width);
  if (attachmentKind(link.path) === "audio") return new AudioWidget(files, link.path, link.name);
  return new FileWidget(files, link.path, link.name);
}

function buildWidgets(state: EditorState, ranges: readonly DocRange[], files: EditorFiles): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  const { doc } = state;
  let last = -1;
  for (const { from, to } of ranges) {
    for (let pos = from; pos <= to;) {
      const line = doc.lineAt(pos);
      if (line.number > last) {
        last = line.number;
        for (const link of parseAttachmentLinks(line.text)) {
          const widget = widgetFor(files, link);
          builder.add(line.from + link.from, line.from + link.to, Decoration.replace({ widget }));
        }
      }
      pos = line.to + 1;
    }
  }
  return builder.finish();
}

function dropPosition(view: EditorView, event: DragEvent): number | null {
  return view.posAtCoords({ x: event.clientX, y: event.clientY });
}

function dropLinkMove(view: EditorView, event: DragEvent, data: string) {
  const source = dragSource;
  dragSource = null;
  if (source !== view) return;
  let span: { from?: unknown; to?: unknown };
  try {
    span = JSON.parse(data) as typeof span;
  } catch {
    return;
  }
  if (typeof span.from !== "number" || typeof span.to !== "number") return;
  // The link must still be where the drag found it.
  const link = linkStartingAt(view.state, span.from);
  if (!link || link.to !== span.to) return;
  const target = dropPosition(view, event);
  if (target === null) return;
  const changes = moveAttachmentLink(view.state.doc.toString(), link.from, link.to, target);
  if (changes) view.dispatch({ changes, userEvent: "move.drop" });
}

function reportFailure(error: unknown) {
  console.error("Could not add the files:", error);
}

/** A picture read from the clipboard, as the file a browser would have handed the page. */
function pastedPicture(png: Uint8Array) {
  return { name: "", type: "image/png", arrayBuffer: async () => png.slice().buffer };
}

/** The attachment widgets with their paste and drop handlers. */
export function attachmentWidgets(files: EditorFiles): Extension {
  const widgets = ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      covered: DocRange[];
      constructor(view: EditorView) {
        this.covered = rangesToDecorate(view);
        this.decorations = buildWidgets(view.state, this.covered, files);
      }
      update(update: ViewUpdate) {
        if (update.docChanged || coverageChanged(update, this.covered)) {
          this.covered = rangesToDecorate(update.view);
          this.decorations = buildWidgets(update.state, this.covered, files);
        }
      }
    },
    {
      decorations: (plugin) => plugin.decorations,
      provide: (plugin) => EditorView.atomicRanges.of((view) => view.plugin(plugin)?.decorations ?? Decoration.none),
    },
  );

  const handlers = EditorView.domEventHandlers({
    paste(event, view) {
      const data = event.clipboardData;
      const dropped = data?.files;
      if (!data || !dropped) return false;
      if (dropped.length > 0) {
        event.preventDefault();
        pasteFiles(view, dropped, files).catch(reportFailure);
        return true;
      }
      // No file and no text: a picture the page was not given (a screenshot on the X clipboard).
      const read = files.clipboardImage;
      if (!read || view.state.readOnly || data.getData("text/plain") !== "" || data.getData("text/html") !== "")
        return false;
      event.preventDefault();
      read()
        .then((png) => (png ? pasteFiles(view, [pastedPicture(png)], files) : undefined))
        .catch(reportFailure);
      return true;
    },
    dragover(event) {
      if (!event.dataTransfer?.types.includes(LINK_DRAG_TYPE)) return false;
      event.preventDefault();
      event.dataTransfer.dropEffect = "move";
      return true;
    },
    drop(event, view) {
      const data = event.dataTransfer;
      if (!data) return false;
      if (data.types.includes(LINK_DRAG_TYPE)) {
        event.preventDefault();
        dropLinkMove(view, event, data.getData(LINK_DRAG_TYPE));
        return true;
      }
      if (data.files.length === 0) return false;
      event.preventDefault();
      const at = dropPosition(view, event);
      if (at !== null) view.dispatch({ selection: { anchor: view.state.doc.lineAt(at).to } });
      pasteFiles(view, data.files, files).catch(reportFailure);
      return true;
    },
  });
  return [widgets, handlers];
}
