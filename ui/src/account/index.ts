export { AccountError, isAccountError, type AccountErrorCode } from "./accountError";
export { accountErrorText, syncStatusText } from "./accountTexts";
export { AccountPanel, type AccountCloud } from "./AccountPanel";
export { AccountPlate } from "./AccountPlate";
export {
  CloudController,
  defaultRights,
  initialCloudState,
  type CloudControllerParts,
  type CloudRights,
  type CloudState,
  type CloudTimings,
  type ControllerAccount,
  type GoogleListen,
} from "./cloudController";
export { cloudStore, type CloudStore } from "./cloudStore";
export { useCloudState, type CloudStateSource } from "./useCloudState";
export { createWindowCloud } from "./windowCloud";
