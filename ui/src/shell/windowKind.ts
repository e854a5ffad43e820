export type WindowKind = "main" | "quick" | "preview";

/** A plain web page tells its window kind by its query: "?quick" or "?preview". */
export function windowKindFromQuery(search: string): WindowKind {
  const query = search.startsWith("?") ? search.slice(1) : search;
  const word = query.split("&")[0].split("=")[0];
  return word === "quick" || word === "preview" ? word : "main";
}
