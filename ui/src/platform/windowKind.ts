export type WindowKind = "main" | "quick" | "preview";

/** The desktop host names its windows "main", "quick" and "preview"; any other label is the notes window. */
export function windowKindFromLabel(label: string): WindowKind {
  return label === "quick" || label === "preview" ? label : "main";
}

/** A plain web page tells its window kind by a query parameter: "?quick" or "?preview", with any value or none. */
export function windowKindFromQuery(search: string): WindowKind {
  const params = new URLSearchParams(search);
  if (params.has("quick")) return "quick";
  if (params.has("preview")) return "preview";
  return "main";
}

/** The window kind of a plain web page, read from the current address on every call. */
export function windowKindFromUrl(): WindowKind {
  return windowKindFromQuery(globalThis.location?.search ?? "");
}
