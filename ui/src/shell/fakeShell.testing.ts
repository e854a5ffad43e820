// A stand-in for the desktop host's bridge object: records every call, answers the shell's file
// operations from an in-memory folder tree, and lets a test decide when subscriptions are confirmed.
import type { QuilletShell } from "./bridge";

export const DOCUMENTS = "/home/u/Documents";
export const ROOT = `${DOCUMENTS}/Quillet`;

type Entry = { kind: "dir" } | { kind: "file"; data: string };
type Answer = (args: Record<string, unknown>) => unknown;

const NOT_FOUND = "No such file or directory (os error 2)";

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
      const answer = this.answers.get(cmd) ?? this.fs(cmd);
      return Promise.resolve(answer ? answer(args ?? {}) : null);
    } catch (error) {
      return Promise.reject(error);
    }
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

  writeFile(path: string, data: string): void {
    const parts = path.split("/");
    for (let i = 2; i < parts.length; i++) this.files.set(parts.slice(0, i).join("/"), { kind: "dir" });
    this.files.set(path, { kind: "file", data });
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
