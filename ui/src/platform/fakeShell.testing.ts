// A stand-in for the desktop host's bridge object: records every call, answers the shell's file
// operations from an in-memory folder tree, and lets a test decide when subscriptions are confirmed.
import { parseTrashName, sameNameRu, sortTrash, trashName, type NamedKind, type TrashEntry } from "../model/notes";
import type { QuilletShell } from "./bridge";

export const DOCUMENTS = "/home/u/Documents";
export const ROOT = `${DOCUMENTS}/Quillet`;

type Entry = { kind: "dir" } | { kind: "file"; data: string };
type Answer = (args: Record<string, unknown>) => unknown;

const NOT_FOUND = "No such file or directory (os error 2)";
/** The host's coded failure of a note operation, as the bridge hands it to the page. */
const coded = (code: string, message: string, fields: Record<string, unknown> = {}) => ({ code, message, ...fields });

export interface Listener {
  event: string;
  target: string | undefined;
  handler: (payload: unknown) => void;
  confirm(): void;
  removed: boolean;
}

export class FakeShell implements QuilletShell {
  readonly calls: { cmd: string; args: Record<string, unknown> | undefined }[] = [];
  readonly emitted: { event: string; payload: unknown }[] = [];
  readonly listeners: Listener[] = [];
  readonly files = new Map<string, Entry>([[DOCUMENTS, { kind: "dir" }]]);
  /** Answers for commands; a thrown value becomes the call's rejection, as the host's text. */
  readonly answers = new Map<string, Answer>();
  /** When false, `listen` waits until the test confirms the subscription. */
  autoConfirm = true;
  private nextId = 1;

  constructor(readonly label = "main") {}

  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
    this.calls.push({ cmd, args });
    try {
      const answer = this.answers.get(cmd) ?? this.fs(cmd) ?? this.notes(cmd);
      return Promise.resolve(answer ? answer(args ?? {}) : null);
    } catch (error) {
      return Promise.reject(error);
    }
  }

  /**
   * Reads through the same answer as "fs|read_file", or "attachments|read" for a relative path (an
   * answer set for those applies here too).
   */
  async readFile(path: string): Promise<Uint8Array> {
    const data = (await this.invoke(path.startsWith("/") ? "fs|read_file" : "attachments|read", { path })) as string;
    return Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
  }

  /** Writes through the same answer as "fs|write_file". */
  async writeFile(path: string, bytes: Uint8Array): Promise<void> {
    await this.invoke("fs|write_file", { path, data: btoa(Array.from(bytes, (b) => String.fromCharCode(b)).join("")) });
  }

  listen(event: string, handler: (payload: unknown) => void, target?: string): Promise<number> {
    const id = this.nextId++;
    return new Promise((resolve) => {
      const listener: Listener = { event, target, handler, removed: false, confirm: () => resolve(id) };
      this.listeners.push(listener);
      this.byId.set(id, listener);
      if (this.autoConfirm) listener.confirm();
    });
  }

  private readonly byId = new Map<number, Listener>();

  async unlisten(_event: string, id: number): Promise<void> {
    const listener = this.byId.get(id);
    if (listener) listener.removed = true;
  }

  async emit(event: string, payload?: unknown): Promise<void> {
    this.emitted.push({ event, payload });
  }

  async emitTo(): Promise<void> {}

  /** Sends an event as the host would: to every live listener whose target allows it. */
  send(event: string, payload: unknown, to = this.label): void {
    for (const l of this.listeners) {
      if (l.event === event && !l.removed && (l.target === undefined || l.target === to)) l.handler(payload);
    }
  }

  commands(): string[] {
    return this.calls.map((c) => c.cmd);
  }

  putFile(path: string, data: string): void {
    const parts = path.split("/");
    for (let i = 2; i < parts.length; i++) this.files.set(parts.slice(0, i).join("/"), { kind: "dir" });
    this.files.set(path, { kind: "file", data });
    this.versions.set(path, `v${this.nextVersion++}`);
  }

  /** The version the host would report for a file: a new one for every write. */
  readonly versions = new Map<string, string>();
  private nextVersion = 1;

  private move(from: string, to: string): void {
    for (const [path, entry] of [...this.files]) {
      if (path === from || path.startsWith(from + "/")) {
        this.files.delete(path);
        this.files.set(to + path.slice(from.length), entry);
        const version = this.versions.get(path);
        this.versions.delete(path);
        if (version) this.versions.set(to + path.slice(from.length), version);
      }
    }
  }

  private childNames(folder: string): string[] {
    return [...this.files.keys()]
      .filter((p) => p.slice(0, p.lastIndexOf("/")) === folder)
      .map((p) => p.slice(folder.length + 1));
  }

  /** The host's note operations, with its refusals: no move replaces anything, names clash without letter case. */
  private notes(cmd: string): Answer | undefined {
    const path = (relative: unknown) => `${ROOT}/${relative as string}`;
    const base = (relative: unknown) => (relative as string).slice((relative as string).lastIndexOf("/") + 1);
    const parent = (full: string) => full.slice(0, full.lastIndexOf("/"));
    const taken = (kind: NamedKind, name: string) =>
      coded("name_taken", `${kind} "${name}" already exists`, { kind, name });
    const clash = (full: string) => this.childNames(parent(full)).some((n) => sameNameRu(n, base(full)));
    const mustExist = (full: string) => {
      if (!this.files.has(full)) throw coded("not_found", NOT_FOUND);
    };
    const moveChecked = (kind: NamedKind, from: string, to: string) => {
      const source = path(kind === "note" ? `${from}.md` : from);
      const target = path(kind === "note" ? `${to}.md` : to);
      mustExist(source);
      const own = parent(source) === parent(target) && sameNameRu(base(from), base(to));
      if (!own && clash(target)) throw taken(kind, base(to));
      this.putFile(`${parent(target)}/.keep`, "");
      this.files.delete(`${parent(target)}/.keep`);
      this.move(source, target);
    };
    const toTrash = (kind: NamedKind, id: unknown) => {
      const source = path(kind === "note" ? `${id as string}.md` : id);
      mustExist(source);
      let at = Math.floor(Date.now() / 1000) * 1000;
      while (this.files.has(path(`.trash/${trashName(base(id), kind, new Date(at))}`))) at += 1000;
      this.putFile(path(".trash/.keep"), "");
      this.files.delete(path(".trash/.keep"));
      this.move(source, path(`.trash/${trashName(base(id), kind, new Date(at))}`));
    };
    const ops: Record<string, Answer> = {
      "notes|read": ({ id, unless }) => {
        const entry = this.files.get(path(`${id as string}.md`));
        if (!entry) return null;
        if (entry.kind !== "file") throw coded("not_a_note", "not a note file");
        const version = this.versions.get(path(`${id as string}.md`));
        if (unless !== undefined && unless === version) return { version, unchanged: true };
        return { text: entry.data, version };
      },
      "notes|write": (args) => {
        const full = path(`${args.id as string}.md`);
        if ("expect" in args) {
          if (args.expect === null && this.files.has(full)) throw taken("note", base(args.id));
          if (args.expect !== null && this.versions.get(full) !== args.expect)
            throw coded("changed_on_disk", "note changed on disk since it was read");
        }
        this.putFile(full, args.text as string);
        return { version: this.versions.get(full) };
      },
      "notes|rename_note": ({ from, to }) => moveChecked("note", from as string, to as string),
      "notes|rename_group": ({ from, to }) => moveChecked("group", from as string, to as string),
      "notes|trash_note": ({ id }) => toTrash("note", id),
      "notes|trash_group": ({ path: group }) => toTrash("group", group),
      "notes|create_group": ({ path: group }) => {
        const full = path(group);
        if (clash(full)) throw taken("group", base(group));
        this.putFile(`${full}/.keep`, "");
        this.files.delete(`${full}/.keep`);
      },
      "notes|list_trash": () =>
        sortTrash(
          this.childNames(path(".trash"))
            .map((key) => parseTrashName(key, this.files.get(path(`.trash/${key}`))?.kind === "dir"))
            .filter((e): e is TrashEntry => e !== null),
        ),
      "notes|restore": ({ key, name }) => {
        const source = path(`.trash/${key as string}`);
        mustExist(source);
        const kind: NamedKind = this.files.get(source)?.kind === "dir" ? "group" : "note";
        const target = path(kind === "note" ? `${name as string}.md` : name);
        if (clash(target)) throw taken(kind, name as string);
        this.move(source, target);
      },
    };
    return ops[cmd];
  }

  private fs(cmd: string): Answer | undefined {
    const file = (path: unknown) => {
      const entry = this.files.get(path as string);
      if (entry?.kind !== "file") throw NOT_FOUND;
      return entry;
    };
    const parentMustExist = (path: string) => {
      if (this.files.get(path.slice(0, path.lastIndexOf("/")))?.kind !== "dir") throw NOT_FOUND;
    };
    const ops: Record<string, Answer> = {
      "path|resolve_directory": ({ directory }) => (directory === "document" ? DOCUMENTS : "/elsewhere"),
      "fs|exists": ({ path }) => this.files.has(path as string),
      "fs|mkdir": ({ path }) => {
        const parts = (path as string).split("/");
        for (let i = 2; i <= parts.length; i++) this.files.set(parts.slice(0, i).join("/"), { kind: "dir" });
      },
      "fs|read_text_file": ({ path }) => file(path).data,
      "fs|read_file": ({ path }) => btoa(file(path).data),
      "attachments|read": ({ path }) => btoa(file(`${ROOT}/${path as string}`).data),
      "attachments|create": ({ path, data }) => {
        const full = `${ROOT}/${path as string}`;
        if (this.files.has(full)) throw coded("exists", "attachment exists", { path });
        this.files.set(`${ROOT}/.files`, { kind: "dir" });
        this.files.set(full, { kind: "file", data: atob(data as string) });
      },
      "fs|write_text_file": ({ path, contents }) => {
        parentMustExist(path as string);
        this.files.set(path as string, { kind: "file", data: contents as string });
      },
      "fs|write_file": ({ path, data }) => {
        parentMustExist(path as string);
        this.files.set(path as string, { kind: "file", data: atob(data as string) });
      },
      "fs|remove": ({ path }) => {
        file(path);
        this.files.delete(path as string);
      },
      "fs|rename": ({ from, to }) => {
        const source = from as string;
        if (!this.files.has(source)) throw NOT_FOUND;
        parentMustExist(to as string);
        for (const [path, entry] of [...this.files]) {
          if (path === source || path.startsWith(source + "/")) {
            this.files.delete(path);
            this.files.set((to as string) + path.slice(source.length), entry);
          }
        }
      },
      "fs|read_dir": ({ path }) => {
        if (this.files.get(path as string)?.kind !== "dir") throw NOT_FOUND;
        return [...this.files]
          .filter(([p]) => p.slice(0, p.lastIndexOf("/")) === path)
          .map(([p, e]) => ({
            name: p.slice(p.lastIndexOf("/") + 1),
            isDirectory: e.kind === "dir",
            isFile: e.kind === "file",
            isSymlink: false,
          }));
      },
    };
    return ops[cmd];
  }
}
