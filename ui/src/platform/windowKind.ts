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

/**
 * A plain web page tells its window kind by its page ("quick.html", "preview.html"), or on the
 * notes window's page by the query, as `windowKindFromQuery` reads it.
 */
export function windowKindFromAddress(pathname: string, search: string): WindowKind {
  const page = pathname.slice(pathname.lastIndexOf("/") + 1);
  if (page === "quick.html") return "quick";
  if (page === "preview.html") return "preview";
  return windowKindFromQuery(search);
}

/** The window kind of a plain web page, read from the current address on every call. */
export function windowKindFromUrl(): WindowKind {
  return windowKindFromAddress(globalThis.location?.pathname ?? "", globalThis.location?.search ?? "");
}
