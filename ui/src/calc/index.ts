/** The calculator's public surface. */
export * from "./types";
export * from "./attachments";
export * from "./attachmentEdits";
export * from "./lines";
export * from "./numbers";
export * from "./display";
export * from "./expression";
export * from "./note";
export * from "./calculator";
export * from "./functions";
export * from "./currency";
export * from "./rewrite";
export * from "./dates";
export * from "./plural";
export * from "./rates";
