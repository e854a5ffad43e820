export * from "./ids";
export * from "./trash";
export * from "./append";
export * from "./order";
export * from "./listing";
export * from "./search";
export * from "./QuickOpenDialog";
export * from "./marks";
