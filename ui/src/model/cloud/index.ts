export * from "./cleanup";
export * from "./cloudApi";
export * from "./dictation";
