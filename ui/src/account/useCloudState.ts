import { useSyncExternalStore } from "react";
import type { CloudState } from "./cloudController";

/** What the views need of a cloud controller's state. */
export interface CloudStateSource {
  now(): CloudState;
  subscribe(listener: (state: CloudState) => void): () => void;
}

/** The controller's current state; the view renders again on every change. */
export function useCloudState(cloud: CloudStateSource): CloudState {
  return useSyncExternalStore(
    (changed) => cloud.subscribe(() => changed()),
    () => cloud.now(),
    () => cloud.now(),
  );
}
