export * from "./cleanup";
export * from "./cloudApi";
