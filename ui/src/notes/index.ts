export * from "./ids";
export * from "./trash";
