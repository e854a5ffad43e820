// The failures of the note operations that callers tell apart. The desktop host answers them as
// `{code, message, …fields}`; the web platform and the fakes throw these classes directly. Code
// acts on the class (or the code), never on the English message, which is for people.
import type { NamedKind } from "./ids";

/** The codes the host's note operations answer with. */
export type NoteErrorCode =
  | "name_taken"
  | "changed_on_disk"
  | "not_found"
  | "permission_denied"
  | "invalid_path"
  | "name_too_long"
  | "already_exists"
  | "not_a_note"
  | "not_utf8"
  | "no_space"
  | "read_only"
  | "io_error"
  | "invalid_arguments";

/** A failed note operation: what failed, by code, and its text. */
export class NoteError extends Error {
  readonly code: NoteErrorCode;

  constructor(code: NoteErrorCode, message: string) {
    super(message);
    this.name = "NoteError";
    this.code = code;
  }
}

/** A name clash among the notes or the sub-groups of one group. */
export class NameTakenError extends NoteError {
  readonly what: NamedKind;
  readonly taken: string;

  constructor(what: NamedKind, taken: string) {
    super("name_taken", `${what} "${taken}" already exists`);
    this.name = "NameTakenError";
    this.what = what;
    this.taken = taken;
  }
}

/**
 * A checked write refused because another program (or window) changed the note file after it was
 * read. Nothing was written: read again, merge, and write once more.
 */
export class ChangedOnDiskError extends NoteError {
  constructor() {
    super("changed_on_disk", "note changed on disk since it was read");
    this.name = "ChangedOnDiskError";
  }
}

export function isChangedOnDisk(error: unknown): error is ChangedOnDiskError {
  return error instanceof ChangedOnDiskError;
}

export function isNameTaken(error: unknown): error is NameTakenError {
  return error instanceof NameTakenError;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

/**
 * The host's coded failure as its error object: `name_taken` and `changed_on_disk` as their
 * classes, any other code as a `NoteError`. Anything that is not a coded failure is handed back
 * unchanged.
 */
export function noteErrorFromHost(error: unknown): unknown {
  if (!isRecord(error) || typeof error.code !== "string") return error;
  const message = typeof error.message === "string" ? error.message : error.code;
  if (error.code === "changed_on_disk") return new ChangedOnDiskError();
  if (
    error.code === "name_taken" &&
    (error.kind === "note" || error.kind === "group") &&
    typeof error.name === "string"
  )
    return new NameTakenError(error.kind, error.name);
  return new NoteError(error.code as NoteErrorCode, message);
}
