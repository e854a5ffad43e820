export { UninstallDialog } from "./UninstallDialog";
export { outcomeText, removalList, runUninstall, type RemovalLine, type UninstallState } from "./uninstall";
