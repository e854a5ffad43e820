export { currentPlatform } from "./platform";
export type * from "./platformTypes";
export { HOST_PLATFORM_NAME, createHostPlatform } from "./hostPlatform";
export { createWebPlatform } from "./webPlatform";
export { BUILD_SERVICES, currentServices, readServices, type ServiceConfig, type SyncBackendConfig } from "./services";
export type { Unsubscribe, QuilletShell } from "./bridge";
export {
  createJsonStorage,
  localJsonStorage,
  sessionJsonStorage,
  stopStorageWrites,
  STORAGE_PREFIX,
  type JsonStorage,
} from "../model/settings/jsonStorage";
export { detectOs, type OsWord } from "./os";
export { ATTACHMENT_TOO_LARGE, isAttachmentTooLarge } from "./attachmentFiles";
export { windowKindFromLabel, windowKindFromQuery, windowKindFromUrl, type WindowKind } from "./windowKind";
export { copyToClipboard } from "./clipboard";
export { bytesToBase64, base64ToBytes } from "./base64";
export { attachmentFileName, attachmentsFolder, audioMimeType } from "./attachmentFiles";
export { ChangedOnDiskError, NameTakenError, NoteError } from "../model/notes";
export { createCloudApiClient } from "./cloudApi";
