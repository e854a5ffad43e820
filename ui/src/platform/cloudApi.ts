import { findShell, type QuilletShell } from "./bridge";
import { currentServices } from "./services";
import { CloudApiClient, type CloudApiOptions } from "../model/cloud";

/**
 * A cloud API client aimed at this page's API: the one the desktop host told it at run time (a
 * test build's fake), else the build's own. An explicit `base` wins.
 */
export function createCloudApiClient(
  options: CloudApiOptions,
  shell: QuilletShell | null = findShell(),
): CloudApiClient {
  return new CloudApiClient({ ...options, base: options.base ?? currentServices(shell).apiBase });
}
