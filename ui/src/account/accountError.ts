// The failures of the account and sync code, by code. Callers act on the code, never on a message;
// the account UI turns a code into its dictionary text.

/** The codes the account client and the record table raise. */
export type AccountErrorCode =
  | "not_configured"
  | "offline"
  | "too_often"
  | "server"
  | "bad_code"
  | "signed_out"
  | "not_saved"
  | "not_allowed"
  | "bad_record";

/** A failure of the account or sync code: its message is its code; `status` is the HTTP status, 0 when none. */
export class AccountError extends Error {
  readonly code: AccountErrorCode;
  readonly status: number;

  constructor(code: AccountErrorCode, status = 0) {
    super(code);
    this.name = "AccountError";
    this.code = code;
    this.status = status;
  }
}

export function isAccountError(error: unknown, code?: AccountErrorCode): error is AccountError {
  return error instanceof AccountError && (code === undefined || error.code === code);
}
